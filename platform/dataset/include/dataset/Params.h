#pragma once
// The platform's parameter list: named, typed values that commands, providers and server
// procedures take and return. `TParam` is one parameter, `TParams` the owning list; the system's
// own list (TQzParams) derives from both and creates its items through CreateItem.
//
// On the wire a list travels in one of two packed forms, each Null when no parameter is selected,
// else a variant array (low bound 0) of one variant array per parameter:
//   the provider's form (PackProviderParams), for the parameters of providers and commands:
//     [name, value, data type, parameter type, size, precision, scale];
//   the call form (PackCallParams), for the lists that late-bound server calls exchange (client,
//   server and session information, security-object parameters):
//     [name, value, data type, parameter type]
//   and nothing at index 4, where the provider's form keeps the size and the system's own wire
//   form (QzParams.h) its display name, so that every reader takes it as it was meant.
// Data type and parameter type are the ordinals of TFieldType and TParamType.

#include "dataset/FieldTypes.h"
#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QString>
#include <memory>
#include <vector>

class TField;
class TParams;

enum class TParamType : std::uint8_t {
    ptUnknown = 0,
    ptInput = 1,
    ptOutput = 2,
    ptInputOutput = 3,
    ptResult = 4
};
// A set of parameter types: bit (1 << ordinal).
using TParamTypes = std::uint8_t;
inline constexpr TParamTypes ParamTypeBit(TParamType t) {
    return TParamTypes(1u << static_cast<int>(t));
}
inline constexpr TParamTypes AllParamTypes = 0x1F;

// The field type a parameter takes from a value when it has none yet.
TFieldType VarTypeToDataType(TVarType type);
// The variant type that holds a value of the field type (varEmpty for types without one).
TVarType FieldTypeToVarType(TFieldType type);

class TParam : public TObject {
public:
    TParam() = default;
    ~TParam() override;
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    // Copies name, data type, parameter type, value, bound flag, size, precision and scale.
    // Heirs copy their own attributes after calling this one.
    virtual void Assign(const TParam& source);
    // Name, data type and value of the field; the parameter becomes bound.
    void AssignField(const TField& field);
    void AssignFieldValue(const TField& field, const Variant& value);
    // The name shown in editors; the parameter's name here.
    virtual QString DisplayName() const { return m_name; }

    TParams* Collection() const noexcept { return m_collection; }
    int Index() const;

    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TFieldType DataType() const noexcept { return m_dataType; }
    // A new type converts the current value to it; a value that does not convert is cleared.
    void SetDataType(TFieldType type);
    TParamType ParamType() const noexcept { return m_paramType; }
    void SetParamType(TParamType type) { m_paramType = type; }
    bool Bound() const noexcept { return m_bound; }
    void SetBound(bool bound) { m_bound = bound; }
    int Size() const noexcept { return m_size; }
    void SetSize(int size) { m_size = size; }
    int Precision() const noexcept { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    int NumericScale() const noexcept { return m_numericScale; }
    void SetNumericScale(int scale) { m_numericScale = scale; }

    // The value as stored. Setting it keeps the variant as given; a parameter without a data
    // type takes the type the value suggests (VarTypeToDataType).
    const Variant& Value() const noexcept { return m_value; }
    void SetValue(const Variant& value);
    bool IsNull() const noexcept { return m_value.IsEmptyOrNull(); }
    void Clear() { m_value = Variant::Null(); }

    // Typed access. Reading Null gives "", 0 or False; writing sets the matching data type.
    QString AsString() const;
    void SetAsString(const QString& v);
    int AsInteger() const;
    void SetAsInteger(int v);
    void SetAsSmallInt(int v);
    void SetAsWord(int v);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 v);
    double AsFloat() const;
    void SetAsFloat(double v);
    double AsCurrency() const;
    void SetAsCurrency(double v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    double AsDateTime() const;
    void SetAsDateTime(double v);
    void SetAsDate(double v);
    void SetAsTime(double v);
    QString AsMemo() const { return AsString(); }
    void SetAsMemo(const QString& v);
    QByteArray AsBlob() const;
    void SetAsBlob(const QByteArray& v);

private:
    friend class TParams;
    TParams* m_collection = nullptr;
    QString m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    TParamType m_paramType = TParamType::ptUnknown;
    Variant m_value;
    bool m_bound = false;
    int m_size = 0;
    int m_precision = 0;
    int m_numericScale = 0;
};

class TParams : public TObject {
public:
    TParams() = default;
    ~TParams() override;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const noexcept { return int(m_items.size()); }
    TParam* Items(int index) const; // raises EDatabaseError for an index out of range
    TParam* operator[](int index) const { return Items(index); }

    // Room for `count` parameters: adding up to that many allocates nothing more for the list.
    void Reserve(int count);
    // A new parameter of the list's item class, appended.
    TParam* Add();
    TParam* CreateParam(TFieldType type, const QString& name, TParamType paramType);
    // Takes ownership and appends.
    TParam* AddParam(std::unique_ptr<TParam> param);
    // Removes without destroying: the caller receives the parameter.
    std::unique_ptr<TParam> RemoveParam(TParam* param);
    void Delete(int index);
    void Clear();
    int IndexOf(const TParam* param) const;
    // Parameter of that name ignoring case, or nullptr / the error "Параметр '%s' не найден".
    TParam* FindParam(const QString& name) const;
    TParam* ParamByName(const QString& name) const;

    // Replaces the content with copies of the source's parameters (items of this list's class).
    virtual void Assign(const TParams& source);
    // Values of same-named parameters (ignoring case) are copied from the source.
    void AssignValues(const TParams& source);
    // Same count and each parameter equal in name, data type, parameter type and value.
    bool IsEqual(const TParams& other) const;

    // A name or a list of names separated by ";": one value, or an array of the values.
    Variant ParamValues(const QString& names) const;
    void SetParamValues(const QString& names, const Variant& values);

protected:
    // The item class of the list; heirs return their own parameter class.
    virtual std::unique_ptr<TParam> CreateItem();

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

// The call form of the parameters whose type is in `types`; Null when none is.
Variant PackCallParams(const TParams& params, TParamTypes types = AllParamTypes);
// Replaces the content of `params` with the parameters of a packed list, reading name, value,
// data type and parameter type and nothing after them (so a list in either longer form reads
// too). Null, a value that is not an array, or an array whose first element is not an array leave
// `params` as it was; a malformed element raises EDatabaseError and leaves `params` unchanged.
void UnpackCallParams(const Variant& packed, TParams& params);
// The provider's packed form of the parameters whose type is in `types`; Null when none is.
Variant PackProviderParams(const TParams& params, TParamTypes types = AllParamTypes);
// Replaces the content of `params` with the parameters of the packed form. Null, a value that
// is not an array, or an array whose first element is not an array leave `params` as it was.
// Elements need name and value; data type, parameter type, size, precision and scale follow when
// present. A malformed element raises EDatabaseError and leaves `params` unchanged.
void UnpackProviderParams(const Variant& packed, TParams& params);
