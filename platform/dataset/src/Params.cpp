/*
 * Holds the named, typed parameters of a dataset command and converts them to and from variants.
 * TParams owns its TParam objects, and each of them points back to it through m_collection;
 * adding, removing and clearing keep both sides in step. SetValue stores a value, marks it bound
 * and, while the type is unknown, infers it with VarTypeToDataType. The packed form at the end
 * turns a list into an array of arrays: Pack filters by parameter type, and Unpack builds a
 * temporary list before it replaces the target.
 */
#include "dataset/Params.h"

#include "dataset/DBErrors.h"
#include "dataset/Fields.h"

#include <algorithm>

// The byte array is tested before the general array flag, so it becomes ftBlob while other arrays
// become ftVariant. varLongWord widens to ftLargeint because values from 2147483648 up do not fit
// a signed 32-bit integer. Empty and null variants match no case and give ftUnknown, so SetValue
// leaves an untyped parameter untyped when it is given null.
TFieldType VarTypeToDataType(TVarType type) {
    if (type == (varArray | varByte)) return TFieldType::ftBlob;
    if (type & varArray) return TFieldType::ftVariant;
    switch (type & varTypeMask) {
    case varSmallint:
    case varShortInt:
    case varByte:
        return TFieldType::ftSmallint;
    case varWord:
        return TFieldType::ftWord;
    case varInteger:
        return TFieldType::ftInteger;
    case varLongWord:
    case varInt64:
        return TFieldType::ftLargeint;
    case varSingle:
    case varDouble:
        return TFieldType::ftFloat;
    case varCurrency:
        return TFieldType::ftCurrency;
    case varDate:
        return TFieldType::ftDateTime;
    case varBoolean:
        return TFieldType::ftBoolean;
    case varOleStr:
    case varString:
        return TFieldType::ftString;
    case varUnknown:
        return TFieldType::ftInterface;
    case varDispatch:
        return TFieldType::ftIDispatch;
    default:
        return TFieldType::ftUnknown;
    }
}

// Gives the variant type SetDataType converts a held value to. It is not the inverse of
// VarTypeToDataType: ftWord maps to varInteger, which maps back to ftInteger. varEmpty tells
// SetDataType to keep the value as it is.
TVarType FieldTypeToVarType(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftGuid:
    case TFieldType::ftOraClob:
        return varOleStr;
    case TFieldType::ftSmallint:
        return varSmallint;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftWord:
        return varInteger;
    case TFieldType::ftBoolean:
        return varBoolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftFMTBcd:
        return varDouble;
    case TFieldType::ftBCD:
        return varCurrency;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return varDate;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
        return varArray | varByte;
    case TFieldType::ftLargeint:
        return varInt64;
    case TFieldType::ftInterface:
        return varUnknown;
    case TFieldType::ftIDispatch:
        return varDispatch;
    default:
        return varEmpty;
    }
}

// ---- TParam ----------------------------------------------------------------------------------

TParam::~TParam() = default;

// Leaves m_collection alone, so the target stays in the list that owns it.
void TParam::Assign(const TParam& source) {
    if (&source == this) return;
    m_name = source.m_name;
    m_dataType = source.m_dataType;
    m_paramType = source.m_paramType;
    m_value = source.m_value;
    m_bound = source.m_bound;
    m_size = source.m_size;
    m_precision = source.m_precision;
    m_numericScale = source.m_numericScale;
}

// The name is taken here and not in AssignFieldValue, so a parameter can receive a field's type
// and value and still keep its own name.
void TParam::AssignField(const TField& field) {
    AssignFieldValue(field, field.Value());
    m_name = field.FieldName();
}

void TParam::AssignFieldValue(const TField& field, const Variant& value) {
    m_dataType = field.DataType() == TFieldType::ftAutoInc ? TFieldType::ftInteger : field.DataType();
    m_size = field.Size();
    m_precision = field.Precision();
    // An empty variant is stored as Null, so the bound parameter carries an explicit null.
    m_value = value.IsEmpty() ? Variant::Null() : value;
    m_bound = true;
}

int TParam::Index() const {
    return m_collection ? m_collection->IndexOf(this) : -1;
}

// A value already held is converted to the new type; empty and null ones stay as they are. Text
// becomes its UTF-8 bytes when the target is a byte array. m_bound does not change, even if the
// conversion fails.
void TParam::SetDataType(TFieldType type) {
    if (type == m_dataType) return;
    m_dataType = type;
    if (m_value.IsEmptyOrNull()) return;
    const TVarType target = FieldTypeToVarType(type);
    if (target == varEmpty) return;
    if (m_value.VarType() == target) return;
    try {
        if (target == (varArray | varByte)) {
            if (!m_value.IsByteArray()) m_value = Variant::FromBytes(m_value.ToString().toUtf8());
        } else {
            m_value = m_value.AsType(target);
        }
    } catch (const Exception&) {
        // A failed conversion drops the value instead of passing the exception on: the new type
        // stays set and the parameter reads as null.
        m_value = Variant::Null();
    }
}

// A type set earlier stays, and the value is stored without being converted to it. The SetAs
// methods rely on this by setting m_dataType first: SetAsWord(5) stores an int variant, yet the
// parameter remains ftWord.
void TParam::SetValue(const Variant& value) {
    if (m_dataType == TFieldType::ftUnknown) m_dataType = VarTypeToDataType(value.VarType());
    m_value = value;
    m_bound = true;
}

// Null reads as an empty string here and as 0, 0.0 or false in the getters below, so a caller that
// must tell null from zero has to look at the variant itself.
QString TParam::AsString() const {
    return m_value.IsEmptyOrNull() ? QString() : m_value.ToString();
}
void TParam::SetAsString(const QString& v) {
    m_dataType = TFieldType::ftString;
    SetValue(Variant(v));
}
int TParam::AsInteger() const {
    return m_value.IsEmptyOrNull() ? 0 : m_value.ToInt();
}
void TParam::SetAsInteger(int v) {
    m_dataType = TFieldType::ftInteger;
    SetValue(Variant(v));
}
void TParam::SetAsSmallInt(int v) {
    m_dataType = TFieldType::ftSmallint;
    SetValue(Variant::OfOrdinal(varSmallint, v));
}
void TParam::SetAsWord(int v) {
    m_dataType = TFieldType::ftWord;
    SetValue(Variant(v));
}
qint64 TParam::AsLargeInt() const {
    return m_value.IsEmptyOrNull() ? 0 : m_value.ToInt64();
}
void TParam::SetAsLargeInt(qint64 v) {
    m_dataType = TFieldType::ftLargeint;
    SetValue(Variant(static_cast<long long>(v)));
}
double TParam::AsFloat() const {
    return m_value.IsEmptyOrNull() ? 0.0 : m_value.ToDouble();
}
void TParam::SetAsFloat(double v) {
    m_dataType = TFieldType::ftFloat;
    SetValue(Variant(v));
}
double TParam::AsCurrency() const {
    return AsFloat();
}
void TParam::SetAsCurrency(double v) {
    m_dataType = TFieldType::ftCurrency;
    SetValue(Variant::FromCurrency(v));
}
bool TParam::AsBoolean() const {
    return m_value.IsEmptyOrNull() ? false : m_value.ToBool();
}
void TParam::SetAsBoolean(bool v) {
    m_dataType = TFieldType::ftBoolean;
    SetValue(Variant(v));
}
double TParam::AsDateTime() const {
    return m_value.IsEmptyOrNull() ? 0.0 : m_value.ToDate();
}
void TParam::SetAsDateTime(double v) {
    m_dataType = TFieldType::ftDateTime;
    SetValue(Variant::FromDate(v));
}
// Differs from SetAsDateTime in the type alone; a time fraction in v is not cut off here.
void TParam::SetAsDate(double v) {
    m_dataType = TFieldType::ftDate;
    SetValue(Variant::FromDate(v));
}
void TParam::SetAsTime(double v) {
    m_dataType = TFieldType::ftTime;
    SetValue(Variant::FromDate(v));
}
void TParam::SetAsMemo(const QString& v) {
    m_dataType = TFieldType::ftMemo;
    SetValue(Variant(v));
}

// Bytes come back as stored. Another value goes through its text, so the string "ab" gives the two
// bytes 61 62 in hexadecimal.
QByteArray TParam::AsBlob() const {
    if (m_value.IsByteArray()) return m_value.Bytes();
    return m_value.IsEmptyOrNull() ? QByteArray() : m_value.ToString().toUtf8();
}

void TParam::SetAsBlob(const QByteArray& v) {
    m_dataType = TFieldType::ftBlob;
    SetValue(Variant::FromBytes(v));
}

// ---- TParams ---------------------------------------------------------------------------------

TParams::~TParams() {
    // The vector is destroyed after this body, so the parameters lose their back pointer before
    // they go away themselves.
    for (auto& p : m_items)
        p->m_collection = nullptr;
}

TParam* TParams::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EDatabaseError(QStringLiteral("Индекс параметра вне допустимого диапазона (%1)").arg(index));
    return m_items[std::size_t(index)].get();
}

std::unique_ptr<TParam> TParams::CreateItem() {
    return std::make_unique<TParam>();
}

void TParams::Reserve(int count) {
    // The check keeps a negative count from becoming a huge std::size_t in the cast.
    if (count > 0) m_items.reserve(std::size_t(count));
}

TParam* TParams::Add() {
    return AddParam(CreateItem());
}

TParam* TParams::CreateParam(TFieldType type, const QString& name, TParamType paramType) {
    TParam* p = Add();
    p->m_name = name;
    p->m_dataType = type;
    p->m_paramType = paramType;
    return p;
}

// Takes ownership and needs a non-null parameter, since it is dereferenced at once. The returned
// pointer stays valid while the list grows, because the vector moves the unique_ptrs and not the
// objects. Duplicate names are accepted.
TParam* TParams::AddParam(std::unique_ptr<TParam> param) {
    param->m_collection = this;
    m_items.push_back(std::move(param));
    return m_items.back().get();
}

// Hands ownership back to the caller, or returns null if the parameter is not in this list. It is
// moved out before erase, which would otherwise destroy it with its slot.
std::unique_ptr<TParam> TParams::RemoveParam(TParam* param) {
    const int i = IndexOf(param);
    if (i < 0) return nullptr;
    std::unique_ptr<TParam> p = std::move(m_items[std::size_t(i)]);
    m_items.erase(m_items.begin() + i);
    p->m_collection = nullptr;
    return p;
}

void TParams::Delete(int index) {
    // Items throws on a bad index before anything is removed; discarding the returned unique_ptr
    // destroys the parameter.
    RemoveParam(Items(index));
}

void TParams::Clear() {
    for (auto& p : m_items)
        p->m_collection = nullptr;
    m_items.clear();
}

int TParams::IndexOf(const TParam* param) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == param) return int(i);
    return -1;
}

// Returns the first match, so a later parameter with the same name can be reached by index but not
// by name.
TParam* TParams::FindParam(const QString& name) const {
    for (const auto& p : m_items)
        if (p->m_name.compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const QString& name) const {
    if (TParam* p = FindParam(name)) return p;
    throw EDatabaseError(QStringLiteral("Параметр '%1' не найден").arg(name));
}

// The copies are finished before Clear, so an exception while copying leaves the current list
// intact. Pointers to the old parameters are invalid afterwards.
void TParams::Assign(const TParams& source) {
    if (&source == this) return;
    std::vector<std::unique_ptr<TParam>> items;
    items.reserve(source.m_items.size());
    for (const auto& s : source.m_items) {
        std::unique_ptr<TParam> p = CreateItem();
        p->Assign(*s);
        items.push_back(std::move(p));
    }
    Clear();
    for (auto& p : items)
        AddParam(std::move(p));
}

// Matches by name, whatever the order, and leaves the target's types alone. Names unknown here are
// skipped; if the source repeats a name, its last value wins.
void TParams::AssignValues(const TParams& source) {
    for (const auto& s : source.m_items)
        if (TParam* p = FindParam(s->m_name)) {
            p->m_value = s->m_value;
            p->m_bound = s->m_bound;
        }
}

// Compares by position and, unlike FindParam, with case-sensitive names. Size, precision, scale
// and the bound flag are not compared, so lists that differ in those alone count as equal.
bool TParams::IsEqual(const TParams& other) const {
    if (Count() != other.Count()) return false;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const TParam& a = *m_items[i];
        const TParam& b = *other.m_items[i];
        if (a.m_name != b.m_name || a.m_dataType != b.m_dataType || a.m_paramType != b.m_paramType ||
            !a.m_value.Identical(b.m_value))
            return false;
    }
    return true;
}

// One name gives the bare value, several give an array in the order of the names; SetParamValues
// takes the same two shapes.
Variant TParams::ParamValues(const QString& names) const {
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1) return ParamByName(list[0])->Value();
    std::vector<Variant> values;
    for (const QString& n : list)
        values.push_back(ParamByName(n)->Value());
    return Variant::ArrayOf(values);
}

void TParams::SetParamValues(const QString& names, const Variant& values) {
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1) {
        ParamByName(list[0])->SetValue(values);
        return;
    }
    if (!values.IsArray() || values.ElementCount() != list.size())
        throw EDatabaseError(QStringLiteral("Число значений не совпадает с числом параметров"));
    // The array need not start at 0: with a low bound of 1, the first name takes element 1.
    for (int i = 0; i < list.size(); ++i)
        ParamByName(list[i])->SetValue(values.GetElement(values.LowBound() + i));
}

// ---- packed form -----------------------------------------------------------------------------

namespace {

// The values of each packed parameter, in order; the call form ends after the parameter type.
enum TPackedIndex { piName, piValue, piDataType, piParamType, piSize, piPrecision, piScale, piCount };
// piParamType is 3, so this form has 4 values per parameter, against 7 (piCount) in the provider
// form. That holds while piCount stays last and Pack lists its values in the order of the enum.
constexpr int CallFormCount = piParamType + 1;

// If no parameter passes the filter, the result is Null and not an empty array. Types travel as
// enum ordinals, so both ends need the same numbering.
Variant Pack(const TParams& params, TParamTypes types, int count) {
    std::vector<Variant> items;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* p = params.Items(i);
        if (!(types & ParamTypeBit(p->ParamType()))) continue;
        std::vector<Variant> values{Variant(p->Name()),
                                    p->Value(),
                                    Variant(static_cast<int>(p->DataType())),
                                    Variant(static_cast<int>(p->ParamType())),
                                    Variant(p->Size()),
                                    Variant(p->Precision()),
                                    Variant(p->NumericScale())};
        values.resize(std::size_t(count));
        items.push_back(Variant::ArrayOf(values));
    }
    if (items.empty()) return Variant::Null();
    return Variant::ArrayOf(items);
}

// Reads at most `count` values of each element.
void Unpack(const Variant& packed, TParams& params, int count) {
    // A variant of another shape than a list of arrays means no parameters: params keeps its
    // contents and nothing is thrown. Past these two checks, a bad element is an error.
    if (!packed.IsArray() || packed.DimCount() != 1 || packed.ElementCount() == 0) return;
    if (!packed.GetElement(packed.LowBound()).IsArray()) return;
    const QString malformed = QStringLiteral("Неправильный формат списка параметров");
    // Elements reach params at the very end, so an error halfway leaves the caller's list as it
    // was.
    TParams temp;
    for (int i = packed.LowBound(); i <= packed.HighBound(); ++i) {
        const Variant item = packed.GetElement(i);
        if (!item.IsArray() || item.DimCount() != 1 || item.ElementCount() < 2)
            throw EDatabaseError(malformed);
        const int lo = item.LowBound();
        // Short elements are allowed. With 3 values, given is 3: the data type at index 2 is read,
        // while the parameter type at index 3 keeps the new parameter's default.
        const int given = std::min(item.ElementCount(), count);
        TParam* p = temp.Add();
        try {
            if (given > piDataType) {
                TFieldType type;
                if (!FieldTypeFromOrdinal(item.GetElement(lo + piDataType).ToInt(), type))
                    throw EDatabaseError(malformed);
                p->SetDataType(type);
            }
            if (given > piParamType) {
                const int pt = item.GetElement(lo + piParamType).ToInt();
                if (pt < 0 || pt > 4) throw EDatabaseError(malformed);
                p->SetParamType(static_cast<TParamType>(pt));
            }
            if (given > piSize) p->SetSize(item.GetElement(lo + piSize).ToInt());
            if (given > piPrecision) p->SetPrecision(item.GetElement(lo + piPrecision).ToInt());
            if (given > piScale) p->SetNumericScale(item.GetElement(lo + piScale).ToInt());
            p->SetName(item.GetElement(lo + piName).ToString());
        } catch (const EVariantError&) {
            throw EDatabaseError(malformed);
        }
        // Comes after SetDataType, so the value is kept as sent instead of being converted. A type
        // still unknown is inferred here.
        p->SetValue(item.GetElement(lo + piValue));
    }
    params.Assign(temp);
}

} // namespace

Variant PackProviderParams(const TParams& params, TParamTypes types) {
    return Pack(params, types, piCount);
}

void UnpackProviderParams(const Variant& packed, TParams& params) {
    Unpack(packed, params, piCount);
}

Variant PackCallParams(const TParams& params, TParamTypes types) {
    return Pack(params, types, CallFormCount);
}

// The provider form can be read as well; its values past the parameter type are ignored.
void UnpackCallParams(const Variant& packed, TParams& params) {
    Unpack(packed, params, CallFormCount);
}
