/*
 * Implements field definitions and the fields that read and write a dataset's values. TFieldDefs
 * owns its definitions, numbers them from 1 and copies them deeply. A TField passes writes on to
 * its dataset: text goes from SetText through SetAsString, which parses it by type, to SetValue.
 * ConvertValue brings a value to the field's type and limits, and FormatValue turns one back into
 * text for display or editing. A TDataSetField creates its nested dataset on first request.
 */
#include "dataset/Fields.h"

#include "dataset/DBErrors.h"
#include "dataset/DataSet.h"
#include "variant/SysUtils.h"

#include <cmath>

// Blank parts are dropped and the order is kept: " Id; ;Code" gives Id and Code.
QStringList SplitFieldNames(const QString& names) {
    QStringList result;
    for (const QString& part : names.split(QLatin1Char(';'))) {
        const QString n = part.trimmed();
        if (!n.isEmpty()) result << n;
    }
    return result;
}

// ---- TFieldDef / TFieldDefs ------------------------------------------------------------------

TFieldDef::TFieldDef() = default;
TFieldDef::~TFieldDef() = default;

TFieldDef::TFieldDef(const TFieldDef& other) {
    *this = other;
}

TFieldDef& TFieldDef::operator=(const TFieldDef& other) {
    if (this == &other) return *this;
    Name = other.Name;
    DataType = other.DataType;
    Size = other.Size;
    Precision = other.Precision;
    Required = other.Required;
    ReadOnly = other.ReadOnly;
    Hidden = other.Hidden;
    InternalCalc = other.InternalCalc;
    ProviderFlags = other.ProviderFlags;
    FieldNo = other.FieldNo;
    // The child list is cloned because each definition owns its own. If the source has none, the
    // children held here are dropped.
    m_childDefs = other.m_childDefs ? std::make_unique<TFieldDefs>(*other.m_childDefs) : nullptr;
    return *this;
}

TFieldDefs& TFieldDef::ChildDefs() {
    if (!m_childDefs) m_childDefs = std::make_unique<TFieldDefs>();
    return *m_childDefs;
}

bool TFieldDef::HasChildDefs() const noexcept {
    // A list that ChildDefs() created but nobody filled counts as no children, so just asking for
    // it does not make two definitions differ.
    return m_childDefs && m_childDefs->Count() > 0;
}

TFieldDefs& TFieldDefs::operator=(const TFieldDefs& other) {
    if (this != &other) Assign(other);
    return *this;
}

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    TFieldDef& d = AddFieldDef();
    d.Name = name;
    d.DataType = type;
    // A negative size asks for the type's default, so ftString with -1 becomes 20. An explicit 0
    // is kept.
    d.Size = size < 0 ? DefaultFieldSize(type) : size;
    d.Required = required;
    return d;
}

TFieldDef& TFieldDefs::AddFieldDef() {
    m_items.push_back(std::make_unique<TFieldDef>());
    m_items.back()->FieldNo = int(m_items.size());
    // The items are allocated one by one, so this reference survives later additions; it ends when
    // the item is deleted or the list is cleared or reassigned.
    return *m_items.back();
}

void TFieldDefs::Delete(int index) {
    // The index must lie within the list. Later items move down, so after deleting index 1 of
    // three the last one has its FieldNo changed from 3 to 2.
    m_items.erase(m_items.begin() + index);
    Renumber();
}

void TFieldDefs::Clear() {
    m_items.clear();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
    if (&source == this) return;
    // The copies are built aside first. If copying throws, the old list stays whole, and a source
    // that is the child list of one of these items is still alive while it is read.
    std::vector<std::unique_ptr<TFieldDef>> items;
    for (const auto& d : source.m_items)
        items.push_back(std::make_unique<TFieldDef>(*d));
    m_items = std::move(items);
    Renumber();
}

// Case is ignored and the first match wins. Add does not reject duplicates, so a later one cannot
// be found by name.
int TFieldDefs::IndexOf(const QString& name) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) {
    const int i = IndexOf(name);
    // A missing name raises an error instead of returning null; use IndexOf to test whether a name
    // exists.
    if (i < 0) throw EDatabaseError(QStringLiteral("Поле '%1' не найдено").arg(name));
    return m_items[std::size_t(i)].get();
}

// Order matters and names are compared with case, unlike in IndexOf. FieldNo, InternalCalc and
// ProviderFlags are left out, so lists that differ just in these are equal.
bool TFieldDefs::operator==(const TFieldDefs& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const TFieldDef& a = (*this)[i];
        const TFieldDef& b = other[i];
        if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size || a.Precision != b.Precision ||
            a.Required != b.Required || a.ReadOnly != b.ReadOnly || a.Hidden != b.Hidden)
            return false;
        // Once both sides agree on having children, the next line can dereference both child lists
        // and recurse.
        if (a.HasChildDefs() != b.HasChildDefs()) return false;
        if (a.HasChildDefs() && !(*a.ChildDefsIfAny() == *b.ChildDefsIfAny())) return false;
    }
    return true;
}

void TFieldDefs::Renumber() {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->FieldNo = int(i + 1);
}

// ---- TField ----------------------------------------------------------------------------------

TField::TField(TDataSet* dataSet, const QString& name, TFieldType type, int size, TFieldKind kind)
    : m_dataSet(dataSet), m_fieldName(name), m_dataType(type), m_fieldKind(kind),
      m_size(size < 0 ? DefaultFieldSize(type) : size) {}

TField::~TField() = default;

void TField::SetVisible(bool v) {
    if (m_visible == v) return;
    m_visible = v;
    // A closed dataset sends no layout event; the new setting is simply stored.
    if (m_dataSet && m_dataSet->Active()) m_dataSet->DataEvent(TDataEvent::deLayoutChange);
}

void TField::SetDisplayLabel(const QString& v) {
    if (m_displayLabel == v) return;
    m_displayLabel = v;
    if (m_dataSet && m_dataSet->Active()) m_dataSet->DataEvent(TDataEvent::deLayoutChange);
}

int TField::DisplayWidth() const {
    // A width set explicitly wins. Otherwise strings use their size, so a GUID field of default
    // size gets 38.
    if (m_displayWidth > 0) return m_displayWidth;
    if (IsStringFieldType(m_dataType)) return m_size;
    switch (m_dataType) {
    case TFieldType::ftBoolean:
        return 5;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
        return 6;
    case TFieldType::ftLargeint:
        return 15;
    default:
        return 10;
    }
}

// This and the old, new and current value accessors below forward to the dataset without a null
// test, so the field must belong to one.
void TField::SetValue(const Variant& value) {
    m_dataSet->SetFieldValue(this, value);
}
Variant TField::OldValue() const {
    return m_dataSet->GetOldValue(this);
}
Variant TField::NewValue() const {
    return m_dataSet->GetNewValue(this);
}
void TField::SetNewValue(const Variant& value) {
    m_dataSet->SetNewValue(this, value);
}
Variant TField::CurValue() const {
    return m_dataSet->GetCurValue(this);
}

bool TField::CanModify() const {
    if (m_readOnly || !m_dataSet) return false;
    // Other field kinds are not editable whatever the dataset allows; for these two the dataset
    // has the last word.
    if (m_fieldKind != TFieldKind::fkData && m_fieldKind != TFieldKind::fkInternalCalc) return false;
    return m_dataSet->CanModify();
}

// A decimal column of a known precision holds that many digits less its scale (the field's size)
// before the point: a bigger number is refused here, where it is typed, rather than by the
// database at the save. A decimal column shown as a float keeps its precision and scale too.
static void CheckIntegralDigits(const TField& field, double value) {
    const TFieldType type = field.DataType();
    if ((type != TFieldType::ftBCD && type != TFieldType::ftFMTBcd && type != TFieldType::ftFloat) ||
        field.Precision() <= 0)
        return;
    // With precision 10 and size 2 there are 8 digits before the point: 99999999.99 passes and
    // 100000000 is refused. A negative size counts as scale 0.
    const int digits = field.Precision() - qMax(0, field.Size());
    // No limit applies when the scale uses up the whole precision or when more than 18 digits
    // remain.
    if (digits <= 0 || digits > 18 || std::fabs(value) < std::pow(10.0, digits)) return;
    throw EDatabaseError(
        QStringLiteral("Значение %1 слишком велико для поля «%2»: не больше %3 цифр до запятой")
            .arg(FloatToStr(value), field.DisplayName())
            .arg(digits));
}

Variant TField::ConvertValue(const Variant& value) const {
    // Comes before the type switch, so null is accepted even by types that refuse every other
    // value.
    if (value.IsEmptyOrNull()) return Variant::Null();
    // Builds the error but leaves the throw to the caller. Turning the value into text can fail
    // too, and then the message names the variant's type instead.
    auto bad = [&]() -> EDatabaseError {
        QString text;
        try {
            text = value.IsByteArray() ? QStringLiteral("(BLOB)") : VarToStr(value);
        } catch (const Exception&) {
            text = VarTypeAsText(value.VarType());
        }
        return EDatabaseError(
            QStringLiteral("Недопустимое значение '%1' для поля '%2'").arg(text, DisplayName()));
    };
    try {
        switch (m_dataType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc: {
            // Read as 64 bits and compared before narrowing, so 40000 in an ftSmallint field
            // raises an error instead of wrapping to a negative number. ftWord takes 0 to 65535.
            const qint64 v = value.ToInt64();
            const qint64 lo = m_dataType == TFieldType::ftSmallint
                                  ? -32768
                                  : (m_dataType == TFieldType::ftWord ? 0 : INT32_MIN);
            const qint64 hi = m_dataType == TFieldType::ftSmallint
                                  ? 32767
                                  : (m_dataType == TFieldType::ftWord ? 65535 : INT32_MAX);
            if (v < lo || v > hi)
                throw EDatabaseError(QStringLiteral("Значение %1 вне допустимого диапазона поля '%2'")
                                         .arg(v)
                                         .arg(DisplayName()));
            return Variant(int(v));
        }
        case TFieldType::ftLargeint:
            return Variant(static_cast<long long>(value.ToInt64()));
        case TFieldType::ftBoolean:
            return Variant(value.ToBool());
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftFMTBcd: {
            const double d = value.ToDouble();
            // NaN and infinity are refused here, before the digit check.
            if (!std::isfinite(d)) throw bad();
            CheckIntegralDigits(*this, d);
            return Variant(d);
        }
        case TFieldType::ftBCD:
            // The double serves the digit check alone; the stored value comes from the scaled
            // currency form.
            CheckIntegralDigits(*this, value.ToDouble());
            return Variant::FromCurrencyScaled(value.ToCurrencyScaled());
        case TFieldType::ftDate:
            // The whole part is the day and the fraction is the time, so 45000.75 becomes 45000.
            return Variant::FromDate(std::trunc(value.ToDate()));
        case TFieldType::ftTime: {
            const double d = value.ToDate();
            // Keeps the fraction without its sign: both 45000.25 and -1.25 give 0.25, as the time
            // part of a negative date-time still counts forward.
            return Variant::FromDate(std::fabs(d - std::trunc(d)));
        }
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return Variant::FromDate(value.ToDate());
        case TFieldType::ftVariant:
            return value;
        case TFieldType::ftInterface:
        case TFieldType::ftIDispatch:
            if (value.BaseType() == varUnknown || value.BaseType() == varDispatch) return value;
            throw bad();
        case TFieldType::ftGuid: {
            const QString s = value.ToString().trimmed();
            if (s.isEmpty()) return Variant::Null();
            TGUID g;
            if (!TryStringToGUID(s, g)) throw bad();
            // Stored in the form GUIDToString produces, so different spellings of one GUID end up
            // as the same text.
            return Variant(GUIDToString(g));
        }
        case TFieldType::ftDataSet:
        case TFieldType::ftUnknown:
        case TFieldType::ftCursor:
        case TFieldType::ftADT:
        case TFieldType::ftArray:
        case TFieldType::ftReference:
            throw EDatabaseError(QStringLiteral("Поле '%1' типа %2 не хранит значений")
                                     .arg(DisplayName(), FieldTypeName(m_dataType)));
        default:
            break;
        }
        if (IsBinaryFieldType(m_dataType)) {
            // A value that is not a byte array is stored as the UTF-8 bytes of its text. Just the
            // two byte types are cut to the field size; blobs keep their full length.
            QByteArray b = value.IsByteArray() ? value.Bytes() : value.ToString().toUtf8();
            if ((m_dataType == TFieldType::ftBytes || m_dataType == TFieldType::ftVarBytes) && m_size > 0 &&
                b.size() > m_size)
                b.truncate(m_size);
            return Variant::FromBytes(b);
        }
        // Bytes are read as UTF-8. String types are cut silently to the size, so "abcdef" in a
        // field of size 4 becomes "abcd"; memos are not cut, and a size of 0 means no limit.
        QString s = value.IsByteArray() ? QString::fromUtf8(value.Bytes()) : value.ToString();
        if ((m_dataType == TFieldType::ftString || m_dataType == TFieldType::ftFixedChar ||
             m_dataType == TFieldType::ftWideString) &&
            m_size > 0 && s.size() > m_size)
            s.truncate(m_size);
        return Variant(s);
    } catch (const EDatabaseError&) {
        // Errors raised above with their own message, such as the range error, pass unchanged;
        // other library exceptions become the common message below.
        throw;
    } catch (const Exception&) {
        throw bad();
    }
}

QString TField::AsString() const {
    const Variant v = Value();
    if (v.IsEmptyOrNull()) return QString();
    // Binary and text fields skip FormatValue, which would return the "(BLOB)" placeholder for
    // binary content.
    if (IsBinaryFieldType(m_dataType)) return QString::fromUtf8(v.Bytes());
    if (IsTextFieldType(m_dataType)) return v.ToString();
    return FormatValue(v, false);
}

void TField::SetAsString(const QString& v) {
    // Text and binary fields take the string as it is, with its spaces and even when empty. For
    // the other types the text is trimmed and a blank clears the field.
    if (IsTextFieldType(m_dataType) || IsBinaryFieldType(m_dataType)) {
        SetValue(Variant(v));
        return;
    }
    const QString t = v.trimmed();
    if (t.isEmpty()) {
        Clear();
        return;
    }
    switch (m_dataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: {
        qint64 i;
        // Parses to 64 bits for each integer type; the narrower limits are kept in ConvertValue.
        if (!TryStrToInt64(t, i))
            throw EDatabaseError(QStringLiteral("'%1' не является целым числом").arg(v));
        SetValue(Variant(static_cast<long long>(i)));
        return;
    }
    // Typed text a field refuses is told in the user's words, as for integers.
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: {
        double d;
        // Bad number, date and time text raises EConvertError, while bad integer and boolean text
        // raises EDatabaseError, so a caller that handles bad input must expect both.
        if (!TryStrToFloat(t, d)) throw EConvertError(QStringLiteral("'%1' не является числом").arg(v));
        SetValue(Variant(d));
        return;
    }
    case TFieldType::ftDate: {
        double d;
        if (!TryStrToDate(t, d)) throw EConvertError(QStringLiteral("'%1' не является датой").arg(v));
        SetValue(Variant::FromDate(d));
        return;
    }
    case TFieldType::ftTime: {
        double d;
        if (!TryStrToTime(t, d)) throw EConvertError(QStringLiteral("'%1' не является временем").arg(v));
        SetValue(Variant::FromDate(d));
        return;
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        double d;
        if (!TryStrToDateTime(t, d))
            throw EConvertError(QStringLiteral("'%1' не является датой и временем").arg(v));
        SetValue(Variant::FromDate(d));
        return;
    }
    case TFieldType::ftBoolean: {
        // The display values are "true text;false text". Either is matched without regard to case,
        // and the words true and false work as well. value() returns an empty string for a missing
        // part.
        const QStringList dv = m_displayValues.split(QLatin1Char(';'));
        const QString u = t.toLower();
        if ((!dv.value(0).isEmpty() && dv.value(0).toLower() == u) || u == QLatin1String("true"))
            SetValue(Variant(true));
        else if ((!dv.value(1).isEmpty() && dv.value(1).toLower() == u) || u == QLatin1String("false"))
            SetValue(Variant(false));
        else
            throw EDatabaseError(QStringLiteral("'%1' не является логическим значением").arg(v));
        return;
    }
    default:
        SetValue(Variant(v));
    }
}

// Null reads as zero, as it does in the numeric, boolean and date getters below, so a caller that
// must tell null from a stored 0 has to look at Value().
int TField::AsInteger() const {
    const Variant v = Value();
    return v.IsEmptyOrNull() ? 0 : v.ToInt();
}

qint64 TField::AsLargeInt() const {
    const Variant v = Value();
    return v.IsEmptyOrNull() ? 0 : v.ToInt64();
}

double TField::AsFloat() const {
    const Variant v = Value();
    return v.IsEmptyOrNull() ? 0.0 : v.ToDouble();
}

bool TField::AsBoolean() const {
    const Variant v = Value();
    return v.IsEmptyOrNull() ? false : v.ToBool();
}

double TField::AsDateTime() const {
    const Variant v = Value();
    return v.IsEmptyOrNull() ? 0.0 : v.ToDate();
}

QByteArray TField::AsBytes() const {
    const Variant v = Value();
    if (v.IsEmptyOrNull()) return QByteArray();
    // Text is returned as UTF-8, the same encoding ConvertValue uses for binary fields.
    return v.IsByteArray() ? v.Bytes() : v.ToString().toUtf8();
}

TGUID TField::AsGuid() const {
    const Variant v = Value();
    if (v.IsEmptyOrNull()) return GUID_NULL;
    return StringToGUID(v.ToString().trimmed());
}

void TField::SetAsGuid(const TGUID& v) {
    SetValue(Variant(GUIDToString(v)));
}

// displayText selects text for showing; without it the result is meant for editing, so the display
// format is ignored and memos come back in full.
QString TField::FormatValue(const Variant& v, bool displayText) const {
    if (v.IsEmptyOrNull()) return QString();
    switch (m_dataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        if (displayText && !m_displayFormat.isEmpty())
            return FormatFloat(m_displayFormat, double(v.ToInt64()));
        return IntToStr(v.ToInt64());
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd:
        if (displayText && !m_displayFormat.isEmpty()) return FormatFloat(m_displayFormat, v.ToDouble());
        return FloatToStr(v.ToDouble());
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        if (displayText && !m_displayFormat.isEmpty()) return FormatFloat(m_displayFormat, v.ToDouble());
        // With no format set, shown amounts get currency formatting, while the editing text stays
        // a plain number that SetAsString can parse.
        if (displayText)
            return FloatToStrF(v.ToDouble(), TFloatFormat::ffCurrency, 15, FormatSettings().CurrencyDecimals);
        return FloatToStr(v.ToDouble());
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        if (displayText && !m_displayFormat.isEmpty()) return FormatDateTime(m_displayFormat, v.ToDate());
        if (m_dataType == TFieldType::ftDate) return DateToStr(v.ToDate());
        if (m_dataType == TFieldType::ftTime) return TimeToStr(v.ToDate());
        return DateTimeToStr(v.ToDate());
    case TFieldType::ftBoolean: {
        const QStringList dv = m_displayValues.split(QLatin1Char(';'));
        // A missing second part makes false appear as empty text.
        return v.ToBool() ? dv.value(0) : dv.value(1);
    }
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
        return displayText ? QStringLiteral("(MEMO)") : v.ToString();
    case TFieldType::ftVariant:
        return v.IsArray() ? QStringLiteral("(ARRAY)") : VarToStr(v);
    case TFieldType::ftInterface:
    case TFieldType::ftIDispatch:
        return QStringLiteral("(INTERFACE)");
    default:
        if (IsBinaryFieldType(m_dataType)) return QStringLiteral("(BLOB)");
        return v.ToString();
    }
}

QString TField::DisplayText() const {
    // The handler replaces the default text completely, and a handler that assigns nothing leaves
    // it empty. The last argument tells it whether text for display or for editing is wanted.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    if (m_dataType == TFieldType::ftDataSet) return QStringLiteral("(DATASET)");
    return FormatValue(Value(), true);
}

QString TField::Text() const {
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    if (m_dataType == TFieldType::ftDataSet) return QStringLiteral("(DATASET)");
    return FormatValue(Value(), false);
}

void TField::SetText(const QString& text) {
    // With a handler set, nothing is written to the field here; the handler has to store the value
    // itself.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    // A GUID counts as text, so SetAsString would pass a blank string on as a value instead of
    // clearing the field.
    if (m_dataType == TFieldType::ftGuid && text.trimmed().isEmpty()) {
        Clear();
        return;
    }
    SetAsString(text);
}

// ---- TDataSetField ---------------------------------------------------------------------------

TDataSetField::TDataSetField(TDataSet* dataSet, const QString& name, int size, TFieldKind kind)
    : TField(dataSet, name, TFieldType::ftDataSet, size, kind) {}

TDataSetField::~TDataSetField() {
    // A nested dataset the field does not own can outlive it and has to be told; an owned one is
    // destroyed together with the field.
    if (m_nested && !m_ownedNested) m_nested->DataSetFieldDestroyed();
}

TDataSet* TDataSetField::NestedDataSet() {
    if (!m_nested) {
        m_ownedNested = DataSet()->CreateNestedDataSet(this);
        m_nested = m_ownedNested.get();
        // Opened here only if the parent is already open. If no dataset could be created, m_nested
        // stays null and the next call tries again.
        if (m_nested && DataSet()->Active()) m_nested->Open();
    }
    return m_nested;
}
