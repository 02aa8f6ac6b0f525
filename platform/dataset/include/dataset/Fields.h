#pragma once
// Field definitions and fields of a dataset.
//
// `TFieldDefs` describe the columns a dataset stores (name, type, size, precision, required and
// read-only attributes, nested definitions of dataset fields). `TField` objects are the columns a
// program reads and writes: data fields bound to a stored column, calculated fields filled by the
// dataset's OnCalcFields, lookup fields that look a value up in another dataset, and
// `TDataSetField` whose value is a nested dataset. Fields created before opening are persistent
// (they survive Close); the others are made from the definitions at Open and freed at Close.

#include "dataset/FieldTypes.h"
#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TFieldDefs;

class TFieldDef {
public:
    TFieldDef();
    ~TFieldDef();
    TFieldDef(const TFieldDef& other);
    TFieldDef& operator=(const TFieldDef& other);

    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Hidden = false;
    bool InternalCalc = false; // stored, but filled by OnCalcFields
    TProviderFlags ProviderFlags = DefaultProviderFlags;
    int FieldNo = 0; // 1-based position in the definitions

    // Definitions of a nested dataset (ftDataSet); created on first use.
    TFieldDefs& ChildDefs();
    const TFieldDefs* ChildDefsIfAny() const noexcept { return m_childDefs.get(); }
    bool HasChildDefs() const noexcept;

private:
    std::unique_ptr<TFieldDefs> m_childDefs;
};

class TFieldDefs {
public:
    TFieldDefs() = default;
    TFieldDefs(const TFieldDefs& other) { Assign(other); }
    TFieldDefs& operator=(const TFieldDefs& other);

    int Count() const noexcept { return int(m_items.size()); }
    TFieldDef& operator[](int index) { return *m_items.at(std::size_t(index)); }
    const TFieldDef& operator[](int index) const { return *m_items.at(std::size_t(index)); }
    // Appends a definition; the size defaults to the type's (38 for GUIDs, 20 for strings).
    TFieldDef& Add(const QString& name, TFieldType type, int size = -1, bool required = false);
    TFieldDef& AddFieldDef();
    void Delete(int index);
    void Clear();
    void Assign(const TFieldDefs& source);
    int IndexOf(const QString& name) const; // ignoring case; -1 when absent
    TFieldDef* Find(const QString& name);   // raises "Поле '%s' не найдено"
    bool operator==(const TFieldDefs& other) const;

private:
    void Renumber();
    std::vector<std::unique_ptr<TFieldDef>> m_items;
};

class TField : public TObject {
public:
    using TFieldNotifyEvent = std::function<void(TField& field)>;
    using TFieldGetTextEvent = std::function<void(TField& field, QString& text, bool displayText)>;
    using TFieldSetTextEvent = std::function<void(TField& field, const QString& text)>;

    ~TField() override;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;
    QString ClassName() const override { return QStringLiteral("TField"); }

    TDataSet* DataSet() const noexcept { return m_dataSet; }
    const QString& FieldName() const noexcept { return m_fieldName; }
    TFieldType DataType() const noexcept { return m_dataType; }
    TFieldKind FieldKind() const noexcept { return m_fieldKind; }
    int Size() const noexcept { return m_size; }
    int Precision() const noexcept { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    // Bytes of a value in the platform's record buffer: a string's size plus one.
    int DataSize() const { return FieldDataSize(m_dataType, m_size); }
    // 1-based stored column, 0 for calculated and lookup fields.
    int FieldNo() const noexcept { return m_fieldNo; }
    int Index() const noexcept { return m_index; } // position among the dataset's fields
    bool IsPersistent() const noexcept { return m_persistent; }
    bool IsBlob() const noexcept { return IsBlobFieldType(m_dataType); }
    bool Calculated() const noexcept { return m_fieldKind == TFieldKind::fkCalculated; }
    bool Lookup() const noexcept { return m_fieldKind == TFieldKind::fkLookup; }

    bool Required() const noexcept { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool v);
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& v);
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int v) { m_displayWidth = v; }
    int Tag() const noexcept { return m_tag; }
    void SetTag(int v) { m_tag = v; }
    TProviderFlags ProviderFlags() const noexcept { return m_providerFlags; }
    void SetProviderFlags(TProviderFlags v) { m_providerFlags = v; }
    bool IsKey() const noexcept { return (m_providerFlags & pfInKey) != 0; }
    const QString& CustomConstraint() const noexcept { return m_customConstraint; }
    void SetCustomConstraint(const QString& v) { m_customConstraint = v; }
    const QString& ConstraintErrorMessage() const noexcept { return m_constraintErrorMessage; }
    void SetConstraintErrorMessage(const QString& v) { m_constraintErrorMessage = v; }
    // Picture of numbers (FormatFloat) and date-times (FormatDateTime) in display texts.
    const QString& DisplayFormat() const noexcept { return m_displayFormat; }
    void SetDisplayFormat(const QString& v) { m_displayFormat = v; }
    const QString& EditMask() const noexcept { return m_editMask; }
    void SetEditMask(const QString& v) { m_editMask = v; }
    // Texts of True and False of a Boolean field, "True;False" by default.
    const QString& DisplayValues() const noexcept { return m_displayValues; }
    void SetDisplayValues(const QString& v) { m_displayValues = v; }

    // Lookup fields: the value is LookupDataSet.Lookup(LookupKeyFields, values of KeyFields,
    // LookupResultField).
    TDataSet* LookupDataSet() const noexcept { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet* v) { m_lookupDataSet = v; }
    const QString& LookupKeyFields() const noexcept { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString& v) { m_lookupKeyFields = v; }
    const QString& LookupResultField() const noexcept { return m_lookupResultField; }
    void SetLookupResultField(const QString& v) { m_lookupResultField = v; }
    const QString& KeyFields() const noexcept { return m_keyFields; }
    void SetKeyFields(const QString& v) { m_keyFields = v; }

    // The value of the current record (Null when it has none).
    Variant Value() const;
    // Converts to the field's type (text is truncated to the size of a string field) and stores
    // it in the record being edited.
    void SetValue(const Variant& value);
    bool IsNull() const { return Value().IsEmptyOrNull(); }
    void Clear() { SetValue(Variant::Null()); }
    // The value before the pending changes of the record; the value a resolver or reconcile
    // handler sees as new (Empty when unchanged there), and the value now on the server
    // (Empty unless a reconcile handler is running).
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& value);
    Variant CurValue() const;

    // Typed access; Null reads as "", 0, False.
    QString AsString() const;
    void SetAsString(const QString& v);
    int AsInteger() const;
    void SetAsInteger(int v) { SetValue(Variant(v)); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 v) { SetValue(Variant(static_cast<long long>(v))); }
    double AsFloat() const;
    void SetAsFloat(double v) { SetValue(Variant(v)); }
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double v) { SetValue(Variant::FromCurrency(v)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool v) { SetValue(Variant(v)); }
    double AsDateTime() const;
    void SetAsDateTime(double v) { SetValue(Variant::FromDate(v)); }
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& v) { SetValue(Variant::FromBytes(v)); }
    TGUID AsGuid() const; // GUID fields and GUID texts; the null GUID for Null
    void SetAsGuid(const TGUID& v);

    // The text shown in grids (DisplayFormat applied, OnGetText asked) and the text edited.
    QString DisplayText() const;
    // The display text of a value of this field taken from any record (DisplayFormat applied,
    // OnGetText not asked): what grids show for records other than the current one.
    QString DisplayTextOf(const Variant& value) const { return FormatValue(value, true); }
    QString Text() const;
    // Parses the text for the field's type (OnSetText when assigned); an empty text clears
    // every field but a text field.
    void SetText(const QString& text);

    bool CanModify() const;
    // The value converted to the field's stored form; raises EDatabaseError
    // "Недопустимое значение '%s' для поля '%s'" when it does not convert.
    Variant ConvertValue(const Variant& value) const;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    friend class TDataSet;
    TField(TDataSet* dataSet, const QString& name, TFieldType type, int size, TFieldKind kind);
    QString FormatValue(const Variant& value, bool displayText) const;

private:
    TDataSet* m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    TFieldKind m_fieldKind;
    int m_size;
    int m_precision = 0;
    int m_fieldNo = 0;
    // The 0-based stored column a browsed record's value is read from in place; -1 for fields
    // read otherwise (calculated, lookup and dataset fields, unbound ones).
    int m_columnInPlace = -1;
    int m_index = -1;
    bool m_persistent = false;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    QString m_displayLabel;
    int m_displayWidth = 0;
    int m_tag = 0;
    TProviderFlags m_providerFlags = DefaultProviderFlags;
    QString m_customConstraint;
    QString m_constraintErrorMessage;
    QString m_displayFormat;
    QString m_editMask;
    QString m_displayValues = QStringLiteral("True;False");
    TDataSet* m_lookupDataSet = nullptr;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    QString m_keyFields;
};

// A field whose value is a dataset of nested rows: NestedDataSet shows the rows of the current
// record and follows the owner's cursor.
class TDataSetField : public TField {
public:
    ~TDataSetField() override;
    QString ClassName() const override { return QStringLiteral("TDataSetField"); }
    // The dataset bound to this field; one is made on first use when none was bound.
    TDataSet* NestedDataSet();
    TDataSet* NestedDataSetIfAny() const noexcept { return m_nested; }

protected:
    friend class TDataSet;
    TDataSetField(TDataSet* dataSet, const QString& name, int size, TFieldKind kind);

private:
    friend class TCustomClientDataSet;
    TDataSet* m_nested = nullptr;
    std::unique_ptr<TDataSet> m_ownedNested;
};

// Splits "A;B" into names (blanks around names removed, empty names dropped).
QStringList SplitFieldNames(const QString& names);
