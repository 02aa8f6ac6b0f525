#pragma once
// Unit QzParams: the system's named parameter list. Catalog documents carry their run
// parameters in it, business-module procedures take and return it, and every call between
// client and server that passes parameters sends it in one wire form:
//
//   Null when no parameter is selected, otherwise a variant array (low bound 0) with one
//   variant array of ten values (low bound 0) per parameter, in list order:
//     0 Name, 1 Value (any variant), 2 DataType (TFieldType ordinal), 3 ParamType (TParamType
//     ordinal), 4 DisplayName, 5 GroupName, 6 Options (byte), 7 Tag (32-bit), 8 DictID,
//     9 DisplayValue.
//   BindParamName and EditMask do not travel.
//
// The reader takes elements of two (name and value) up to ten values and sets the data type
// and the parameter type before the value.

#include <dataset/Params.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Raised by ParseURLParams when a query pair is malformed ("'=' expected on line 1").
VORNA_EXCEPTION(EParserError, Exception)
// Raised by UnpackParams for a data type or parameter type ordinal that names no type.
VORNA_EXCEPTION(EQzParamsError, Exception)

// Options of a parameter; on the wire and in streams the set is one byte of these bits.
enum TQzParamOption : std::uint8_t { poFavorities = 0x01, poHidden = 0x02, poNotStored = 0x04 };
using TQzParamOptions = std::uint8_t;
inline constexpr TQzParamOptions AllQzParamOptions = poFavorities | poHidden | poNotStored;

class TQzParams;

class TQzParam : public TParam {
public:
    TQzParam() = default;

    // The platform's assignment, then, from another TQzParam, the eight attributes below.
    void Assign(const TParam& source) override;

    // The owning list, or nullptr while the parameter belongs to none.
    TQzParams* Get_Owner() const;

    // Identifier of the dictionary (lookup list) that supplies values.
    const QString& DictID() const noexcept { return m_dictID; }
    void SetDictID(const QString& value) { m_dictID = value; }
    // The caption shown to the user: the display name, or the parameter's name when it has none.
    QString DisplayName() const override;
    // The display name as set (empty when none); this is what copies and the wire carry.
    const QString& OwnDisplayName() const noexcept { return m_displayName; }
    void SetDisplayName(const QString& value) { m_displayName = value; }
    // Group under which parameter dialogs show the parameter.
    const QString& GroupName() const noexcept { return m_groupName; }
    void SetGroupName(const QString& value) { m_groupName = value; }
    TQzParamOptions Options() const noexcept { return m_options; }
    void SetOptions(TQzParamOptions value) { m_options = value & AllQzParamOptions; }
    // Component streams write Options only when the set is not empty.
    bool IsOptionsStored() const noexcept { return m_options != 0; }
    // Free value of the owner.
    std::int32_t Tag() const noexcept { return m_tag; }
    void SetTag(std::int32_t value) { m_tag = value; }
    // Text shown for the value (for a dictionary value, the looked-up text).
    const QString& DisplayValue() const noexcept { return m_displayValue; }
    void SetDisplayValue(const QString& value) { m_displayValue = value; }
    // Name of another parameter this one is bound to.
    const QString& BindParamName() const noexcept { return m_bindParamName; }
    void SetBindParamName(const QString& value) { m_bindParamName = value; }
    // Input mask of the editor.
    const QString& EditMask() const noexcept { return m_editMask; }
    void SetEditMask(const QString& value) { m_editMask = value; }

    // The value as a braced GUID text: an empty value reads as the null GUID, any other text
    // must be the braced form (EConvertError otherwise). Writing stores the braced text.
    TGUID AsGuid() const;
    void SetAsGuid(const TGUID& value);

private:
    QString m_dictID;
    QString m_displayName;
    QString m_groupName;
    TQzParamOptions m_options = 0;
    std::int32_t m_tag = 0;
    QString m_displayValue;
    QString m_bindParamName;
    QString m_editMask;
};

class TQzParams : public TParams {
public:
    // A list owned by a persistent object, or by none.
    explicit TQzParams(TObject* owner = nullptr) : m_owner(owner) {}

    TObject* GetOwner() const noexcept { return m_owner; }

    // Every item of the list is a TQzParam; an item of another class (added through the
    // platform's AddParam) raises EConvertError here.
    TQzParam* Items(int index) const;
    TQzParam* operator[](int index) const { return Items(index); }
    // Assigns `value` into the parameter at `index`.
    void SetItem(int index, const TParam& value);

    // Clears `strings` and adds every distinct group name (compared ignoring case; the empty
    // name counts) in order of first appearance. Nothing when `strings` is null.
    void GetGroups(QStringList* strings) const;
    TQzParam* CreateParamEx(TFieldType fieldType, const QString& name, const QString& displayName,
                            const QString& groupName, TQzParamOptions options, TParamType paramType);
    void ClearValues();
    // Sets the value of every parameter of that name, ignoring case (nothing when none has it).
    void SetParamValue(const QString& name, const Variant& value);
    // The platform's rule: one name gives its value, names separated by ";" an array of values;
    // a missing name raises the platform's missing-parameter error.
    Variant GetParamValue(const QString& name) const { return ParamValues(name); }
    TQzParam* FindParam(const QString& name) const;
    TQzParam* ParamByName(const QString& name) const;

protected:
    std::unique_ptr<TParam> CreateItem() override;

private:
    TObject* m_owner;
};

// The component that holds a parameter list on a form or data module.
class TCustomQzVParams : public TObject {
public:
    TCustomQzVParams();
    ~TCustomQzVParams() override;
    TCustomQzVParams(const TCustomQzVParams&) = delete;
    TCustomQzVParams& operator=(const TCustomQzVParams&) = delete;

    TQzParams* Params() const noexcept { return m_params.get(); }
    // Copies the given list into the owned one.
    void SetParams(const TParams& value) { m_params->Assign(value); }
    // The owned list in wire form (every parameter type), and back.
    Variant OleParams() const;
    void SetOleParams(const Variant& value);

    TQzParam* Items(int index) const { return m_params->Items(index); }
    int Count() const noexcept { return m_params->Count(); }
    TQzParam* FindParam(const QString& name) const { return m_params->FindParam(name); }
    TQzParam* ParamByName(const QString& name) const { return m_params->ParamByName(name); }
    // Takes the parameter out of the list and hands it to the caller.
    std::unique_ptr<TParam> RemoveParam(TParam* param) { return m_params->RemoveParam(param); }
    TQzParam* CreateParamEx(TFieldType fieldType, const QString& name, const QString& displayName,
                            const QString& groupName, TQzParamOptions options, TParamType paramType) {
        return m_params->CreateParamEx(fieldType, name, displayName, groupName, options, paramType);
    }
    Variant ParamValues(const QString& name) const { return m_params->GetParamValue(name); }
    void SetParamValues(const QString& name, const Variant& value) { m_params->SetParamValue(name, value); }

    // Copies the parameters of another parameter-set component, a TQzParams or a platform
    // parameter list; any other source raises EConvertError "Cannot assign a X to a Y".
    void Assign(const TObject& source);

private:
    std::unique_ptr<TQzParams> m_params;
};

// The parameter-set component placed on forms and data modules.
class TQzVParams : public TCustomQzVParams {};

// The wire form of the parameters whose parameter type is in `paramTypes` (see the top of this
// file); Null when none is selected. Items that are plain platform parameters travel with empty
// attributes of their own.
Variant PackageParams(const TParams& params, TParamTypes paramTypes = AllParamTypes);
// Replaces the content of `params` with the parameters of the wire form. Null, a value that is
// not an array, or an array whose first element is not an array leave `params` as it was. An
// element with fewer than two values or a value of the wrong kind raises the platform's variant
// error, an unknown data type or parameter type EQzParamsError; `params` is then unchanged.
void UnpackParams(const Variant& value, TParams& params);

// Merges `source` into `dest`: a parameter of the same name (ignoring case) is assigned from the
// source parameter, a missing one is added. Nothing when either list is null.
void JoinParams(const TParams* source, TQzParams* dest);
// The same, but an existing parameter of `dest` is overwritten only when its options contain
// every option of `options` (an empty set always overwrites); missing ones are still added.
void JoinParams(const TParams* source, TQzParams* dest, TQzParamOptions options);

// Reads the query pairs of `url` ("page?a=1&b='x y'") into `params` and sets `base` to the text
// before the last "?" (the whole URL when there is none). Names and values are tokens: an
// identifier, a number, or a quoted string with doubled inner quotes. A parameter missing from
// `params` is created as a text input parameter. Date and date-time parameters take the value
// through the date-time parser, time and time-stamp parameters through the time parser (both
// raise EConvertError), all others as text. A pair without "=" raises EParserError; pairs read
// before an error stay in `params`. Nothing happens (and `base` is cleared) when `params` is null.
void ParseURLParams(const QString& url, TParams* params, QString& base);

// A new list of input parameters describing the running program, its base library and the
// system it runs on: Title, FileName; InternalName, OriginalName, CompanyName, LanguageName,
// LegalCopyright, LegalTrademarks, Description, Comment, MajorVersion, MinorVersion,
// ReleaseNumber, BuildNumber (16-bit), CompileTime (the base library's file date); Win32Platform,
// Win32MajorVersion, Win32MinorVersion, Win32BuildNumber (the kernel's version), Win32CSDVersion
// (the system's name), StartTime, ComputerName.
std::unique_ptr<TParams> CreateApplicationInfoParams();
