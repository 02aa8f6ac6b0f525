// The wire form of TQzParams and the merging of two lists (layout: QzParams.h).

#include "corelib/QzParams.h"

namespace {

// Positions of the values in one parameter's array, counted from its low bound. PackOne and
// UnpackOne share them, and shorter arrays are read as lacking the tail, so a new position belongs
// just before wiCount (now 10).
enum WireIndex { wiName, wiValue, wiDataType, wiParamType, wiDisplayName, wiGroupName, wiOptions, wiTag,
                 wiDictID, wiDisplayValue, wiCount };

// Fills all wiCount positions whatever the class: for a plain TParam the cast gives null, and
// empty strings and zeros stand in for the attributes it lacks.
Variant PackOne(const TParam& p) {
    std::vector<Variant> values(wiCount);
    values[wiName] = Variant(p.Name());
    values[wiValue] = p.Value();
    values[wiDataType] = Variant(static_cast<int>(p.DataType()));
    values[wiParamType] = Variant(static_cast<int>(p.ParamType()));
    const auto* q = dynamic_cast<const TQzParam*>(&p);
    values[wiDisplayName] = Variant(q ? q->OwnDisplayName() : QString());
    values[wiGroupName] = Variant(q ? q->GroupName() : QString());
    values[wiOptions] = Variant::OfOrdinal(varByte, q ? q->Options() : 0);
    values[wiTag] = Variant(q ? q->Tag() : 0);
    values[wiDictID] = Variant(q ? q->DictID() : QString());
    values[wiDisplayValue] = Variant(q ? q->DisplayValue() : QString());
    return Variant::ArrayOf(values);
}

// The ordinal comes from the wire, so it is checked before it becomes a type.
TFieldType DataTypeOf(const Variant& v) {
    const int ordinal = v.ToInt();
    TFieldType type;
    if (!FieldTypeFromOrdinal(ordinal, type))
        throw EQzParamsError(QStringLiteral("Неизвестный тип данных параметра: %1").arg(ordinal));
    return type;
}

// The bounds are the first and last enumerators: a value added after ptResult would be refused
// until the upper bound is moved.
TParamType ParamTypeOf(const Variant& v) {
    const int ordinal = v.ToInt();
    if (ordinal < static_cast<int>(TParamType::ptUnknown) || ordinal > static_cast<int>(TParamType::ptResult))
        throw EQzParamsError(QStringLiteral("Неизвестный тип параметра: %1").arg(ordinal));
    return static_cast<TParamType>(ordinal);
}

// Attributes first (as many as the element has), then name and value, so that the value meets
// the data type it was sent with.
void UnpackOne(const Variant& item, TQzParam& p) {
    const int low = item.LowBound();
    const int high = item.HighBound();
    auto at = [&](int index) { return item.GetElement(low + index); };
    // The difference of the bounds is the last index present. An array of five values gives 4, so
    // reading stops after the display name and the later attributes keep what the new parameter
    // had.
    if (high - low >= wiDataType) p.SetDataType(DataTypeOf(at(wiDataType)));
    if (high - low >= wiParamType) p.SetParamType(ParamTypeOf(at(wiParamType)));
    if (high - low >= wiDisplayName) p.SetDisplayName(VarToStr(at(wiDisplayName)));
    if (high - low >= wiGroupName) p.SetGroupName(VarToStr(at(wiGroupName)));
    if (high - low >= wiOptions) p.SetOptions(static_cast<TQzParamOptions>(at(wiOptions).ToInt()));
    if (high - low >= wiTag) p.SetTag(at(wiTag).ToInt());
    if (high - low >= wiDictID) p.SetDictID(VarToStr(at(wiDictID)));
    if (high - low >= wiDisplayValue) p.SetDisplayValue(VarToStr(at(wiDisplayValue)));
    p.SetName(VarToStr(at(wiName)));
    p.SetValue(at(wiValue));
}

} // namespace

// Only parameters whose type bit is in the mask are packed. When none pass, the result is Null,
// which UnpackParams ignores.
Variant PackageParams(const TParams& params, TParamTypes paramTypes) {
    std::vector<Variant> items;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* p = params.Items(i);
        if (paramTypes & ParamTypeBit(p->ParamType())) items.push_back(PackOne(*p));
    }
    return items.empty() ? Variant::Null() : Variant::ArrayOf(items);
}

void UnpackParams(const Variant& value, TParams& params) {
    if (!value.IsArray() || value.ElementCount() == 0) return;
    if (!value.GetElement(value.LowBound()).IsArray()) return;
    // Elements are read into a temporary list, so an exception over an unknown type leaves params
    // as it was.
    TQzParams temp;
    for (int i = value.LowBound(); i <= value.HighBound(); ++i) {
        const Variant item = value.GetElement(i);
        UnpackOne(item, *static_cast<TQzParam*>(temp.Add()));
    }
    params.Assign(temp);
}

namespace {

void Join(const TParams& source, TQzParams& dest, TQzParamOptions options) {
    for (int i = 0; i < source.Count(); ++i) {
        const TParam* s = source.Items(i);
        if (TQzParam* d = dest.FindParam(s->Name())) {
            // With options 0 the test holds for every namesake, so all are overwritten. With
            // options 2, a parameter whose options are 3 is overwritten and one with 1 is kept.
            // Names missing from dest are added in either case.
            if ((d->Options() & options) == options) d->Assign(*s);
        } else {
            dest.Add()->Assign(*s);
        }
    }
}

} // namespace

void JoinParams(const TParams* source, TQzParams* dest) {
    if (source && dest) Join(*source, *dest, 0);
}

void JoinParams(const TParams* source, TQzParams* dest, TQzParamOptions options) {
    if (source && dest) Join(*source, *dest, options);
}
