// The variant value: construction, type tests, arrays and references.

#include "VariantInternal.h"
#include "variant/Variant.h"

#include <QObject>
#include <cstring>
#include <limits>

using namespace varimpl;

namespace {

// Tests the value while it is still unsigned, since the cast would turn anything above
// 9223372036854775807 negative. The unsigned constructors call this in their initialiser lists, so
// a value out of range raises before the variant exists.
qint64 CheckedUnsigned(unsigned long long v) {
    if (v > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        ThrowOverflow(varLongWord, varInt64);
    return static_cast<qint64>(v);
}

// Compares the whole code, flags included, so a code with varArray set is refused, as are
// varEmpty, varNull and varObject. An array inside an array is therefore possible only as an
// element of a varVariant array.
bool IsArrayElementType(TVarType type) noexcept {
    switch (type) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varOleStr: case varDispatch: case varError: case varBoolean: case varVariant: case varUnknown:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: case varString:
        return true;
    default:
        return false;
    }
}

// The value a fresh element of a typed array holds.
Variant DefaultElement(TVarType type) {
    switch (type) {
    // Interface elements start as empty variants, not as references that hold nothing, so a fresh
    // element does not carry the array's own element type.
    case varVariant: case varDispatch: case varUnknown: return Variant();
    case varOleStr: case varString: return Variant::FromString(QString(), type);
    case varSingle: return Variant(0.0f);
    case varDouble: return Variant(0.0);
    case varDate: return Variant::FromDate(0);
    case varCurrency: return Variant::FromCurrencyScaled(0);
    // The integer types, varError and varBoolean end here. OfOrdinal raises for a code it does not
    // know, so a type newly allowed in IsArrayElementType needs a case in one of the two.
    default: return Variant::OfOrdinal(type, 0);
    }
}

// Bytes one element takes in RawArrayData. 0 marks the types without a fixed width (strings,
// variants and interfaces), and callers test for it.
int ElementWidth(TVarType type) noexcept {
    switch (type) {
    case varShortInt: case varByte: return 1;
    case varSmallint: case varWord: case varBoolean: return 2;
    case varInteger: case varLongWord: case varSingle: case varError: return 4;
    case varDouble: case varDate: case varCurrency: case varInt64: return 8;
    default: return 0;
    }
}

[[noreturn]] void ThrowArrayCreate() { throw EVariantError(QStringLiteral("Error creating variant or safe array")); }

// An array keeps its bounds as a low bound and a count; its high bound must be an int too.
bool HighBoundFits(const TVarArrayBound& b) {
    // Worked out in 64 bits, as the sum can leave the int range: a low bound of 2147483647 with a
    // count of 1 fits, with a count of 2 it does not. The lower limit matters for an empty array
    // at the lowest int, whose high bound would be one below it.
    const qint64 high = qint64(b.LowBound) + b.ElementCount - 1;
    return b.ElementCount >= 0 && high <= std::numeric_limits<int>::max() && high >= std::numeric_limits<int>::min();
}

// The largest std::size_t, which no real offset reaches because element counts are kept within an
// int.
constexpr std::size_t kNoElement = static_cast<std::size_t>(-1);

// Where an element of a one-dimensional array of variants stands; kNoElement for other arrays and
// outside the bounds.
std::size_t VariantElementOffset(const VarArray& a, int index) noexcept {
    if (a.elementType != varVariant || a.bounds.size() != 1) return kNoElement;
    // Widened before subtracting, so that an index and a low bound at opposite ends of the int
    // range cannot overflow.
    const qint64 i = qint64(index) - a.bounds[0].LowBound;
    if (i < 0 || i >= a.bounds[0].ElementCount) return kNoElement;
    return static_cast<std::size_t>(i);
}

}  // namespace

// --- VarArray ---

int VarArray::Count() const {
    // The product of all dimensions, 0 as soon as one of them is empty. The narrowing holds
    // because CreateArray and Redim refuse a product above the int range.
    qint64 n = 1;
    for (const auto& b : bounds) n *= b.ElementCount;
    return static_cast<int>(n);
}

// Each dimension adds its zero-based index times the number of elements in the dimensions before
// it. With bounds of low 0, count 2 and low 1, count 3, the indices {1, 3} give 1 * 1 + 2 * 2 = 5,
// the last of six elements.
int VarArray::Offset(const std::vector<int>& indices) const {
    if (indices.size() != bounds.size()) ThrowBadIndex();
    qint64 offset = 0, stride = 1;
    for (std::size_t d = 0; d < bounds.size(); ++d) {
        const qint64 i = qint64(indices[d]) - bounds[d].LowBound;
        if (i < 0 || i >= bounds[d].ElementCount) ThrowBadIndex();
        offset += i * stride;
        stride *= bounds[d].ElementCount;
    }
    return static_cast<int>(offset);
}

int VarArray::Offset(int index) const {
    if (bounds.size() != 1) ThrowBadIndex();
    const qint64 i = qint64(index) - bounds[0].LowBound;
    if (i < 0 || i >= bounds[0].ElementCount) ThrowBadIndex();
    return static_cast<int>(i);
}

// The offset is not checked here and must come from Offset or a loop below Count. Byte arrays
// leave `items` empty, so their elements are built as variants on each read.
Variant VarArray::Get(int offset) const {
    if (elementType == varByte) return Variant::OfOrdinal(varByte, static_cast<quint8>(bytes[offset]));
    return items[offset];
}

// Writes into this body whoever shares it, so a variant must go through MutableArray first. Values
// are converted to the element type, except in arrays of variants, where each element keeps its
// own type.
void VarArray::Set(int offset, const Variant& value) {
    if (elementType == varByte) {
        bytes[offset] = static_cast<char>(IntOf(value.AsType(varByte)));
    } else if (elementType == varVariant) {
        items[offset] = value;
    } else {
        items[offset] = value.AsType(elementType);
    }
}

// Changes only the storage; the caller must set the bounds to match.
void VarArray::Resize(int count) {
    if (elementType == varByte) {
        const int old = bytes.size();
        bytes.resize(count);
        // QByteArray::resize leaves the added bytes uninitialised, so they are zeroed here to
        // match the zero defaults of the other element types.
        if (count > old) std::fill(bytes.begin() + old, bytes.end(), '\0');
    } else {
        items.resize(count, DefaultElement(elementType));
    }
}

// --- construction ---

Variant::Variant(unsigned long v) : m_type(varInt64), m_slot(Slot::Int), m_int(CheckedUnsigned(v)) {}
Variant::Variant(unsigned long long v) : m_type(varInt64), m_slot(Slot::Int), m_int(CheckedUnsigned(v)) {}
Variant::Variant(const char* utf8) : m_type(varOleStr), m_slot(Slot::Str), m_str(QString::fromUtf8(utf8)) {}

Variant Variant::OfText(TVarType type, QString value) noexcept {
    Variant v(std::move(value));
    v.m_type = type;
    return v;
}

Variant Variant::OfArray(TVarType type, std::shared_ptr<VarArray> array) noexcept {
    Variant v;
    v.m_type = type;
    v.m_slot = Slot::Arr;
    // Placement new, because the slots share storage and no shared_ptr lives there yet; an
    // assignment would first try to release whatever the raw bytes seem to hold. OfRef does the
    // same.
    new (&v.m_arr) std::shared_ptr<VarArray>(std::move(array));
    return v;
}

Variant Variant::OfRef(TVarType type, std::shared_ptr<const ObjectRef> ref) noexcept {
    Variant v;
    v.m_type = type;
    v.m_slot = Slot::Ref;
    new (&v.m_ref) std::shared_ptr<const ObjectRef>(std::move(ref));
    return v;
}

// Needs m_slot already set to Str, Arr or Ref and nothing alive in the storage, as it constructs
// in place. Arrays and references copy only the shared_ptr; the array body is duplicated later, by
// MutableArray, when one of the holders writes.
void Variant::CopyHeld(const Variant& other) {
    switch (m_slot) {
    case Slot::Str: new (&m_str) QString(other.m_str); break;
    case Slot::Arr: new (&m_arr) std::shared_ptr<VarArray>(other.m_arr); break;
    default: new (&m_ref) std::shared_ptr<const ObjectRef>(other.m_ref); break;
    }
}

// Ends as an empty variant, so a second call or the destructor finds nothing left to destroy.
void Variant::ReleaseHeld() noexcept {
    switch (m_slot) {
    case Slot::Str: m_str.~QString(); break;
    case Slot::Arr: m_arr.~shared_ptr(); break;
    case Slot::Ref: m_ref.~shared_ptr(); break;
    default: break;
    }
    m_type = varEmpty;
    m_slot = Slot::None;
    m_int = 0;
}

// The old value goes only after the new one is in: `other` may live inside it (an array element).
Variant& Variant::AssignHeld(Variant&& other) noexcept {
    Variant old(std::move(*this));
    m_type = other.m_type;
    m_slot = other.m_slot;
    // Relies on the order of the Slot values: those below Str are plain numbers that can be
    // copied, while Str and later ones hold objects that must be moved.
    if (m_slot < Slot::Str) CopyScalar(other);
    else MoveHeld(other);
    return *this;
}

// Values outside the type's range wrap instead of raising: 300 as varByte becomes 44, 200 as
// varShortInt becomes -56 and -1 as varLongWord becomes 4294967295. A boolean is reduced to 0 or
// 1, so Identical can compare the stored numbers.
Variant Variant::OfOrdinal(TVarType type, qint64 value) {
    switch (type) {
    case varSmallint: return OfInt(type, static_cast<qint16>(value));
    case varInteger: return OfInt(type, static_cast<qint32>(value));
    case varShortInt: return OfInt(type, static_cast<qint8>(value));
    case varByte: return OfInt(type, static_cast<quint8>(value));
    case varWord: return OfInt(type, static_cast<quint16>(value));
    case varLongWord:
    case varError: return OfInt(type, static_cast<quint32>(value));
    case varInt64: return OfInt(type, value);
    case varBoolean: return OfInt(type, value != 0 ? 1 : 0);
    default: throw EVariantError(QStringLiteral("Invalid variant type"));
    }
}

Variant Variant::FromCurrency(double value) {
    // Currency is held as a whole number of ten-thousandths, so 1.5 is stored as 15000.
    return OfInt(varCurrency, RoundHalfEven(value * 10000.0, varDouble, varCurrency));
}

Variant Variant::FromError(std::uint32_t code) { return OfInt(varError, code); }

Variant Variant::FromString(const QString& v, TVarType type) {
    if (type != varOleStr && type != varString) ThrowCast(varOleStr, type);
    return OfText(type, v);
}

Variant Variant::FromBytes(const QByteArray& bytes, int lowBound) {
    auto array = std::make_shared<VarArray>();
    array->elementType = varByte;
    array->bounds = {{lowBound, static_cast<int>(bytes.size())}};
    // Only the high bound can fail here: a low bound near the top of the int range leaves too
    // little room for the bytes.
    if (!HighBoundFits(array->bounds[0])) ThrowArrayCreate();
    array->bytes = bytes;
    return OfArray(varArray | varByte, std::move(array));
}

Variant Variant::FromObject(TObject* object) {
    // The ObjectRef is made even for a null object, so code that sees varObject can follow m_ref
    // without a null test. The variant shares the object's guard and does not own the object.
    auto ref = std::make_shared<ObjectRef>();
    if (object) ref->guard = object->Guard();
    return OfRef(varObject, std::move(ref));
}

Variant Variant::FromQObject(QObject* object) {
    auto ref = std::make_shared<ObjectRef>();
    ref->qobject = object;
    return OfRef(varObject, std::move(ref));
}

// The shared_ptr is moved in, so the variant and its copies share ownership of the interface. A
// null one is accepted and comes back as null from ToInterface.
Variant Variant::FromInterface(std::shared_ptr<IInterface> intf, TVarType type) {
    if (type != varUnknown && type != varDispatch) ThrowCast(varUnknown, type);
    auto ref = std::make_shared<ObjectRef>();
    ref->intf = std::move(intf);
    return OfRef(type, std::move(ref));
}

Variant Variant::CreateArray(int lowBound, int highBound, TVarType elementType) {
    // A high bound one below the low bound is a valid empty array: 0 and -1 give a count of 0,
    // while 0 and -2 give -1 and raise.
    const qint64 count = qint64(highBound) - lowBound + 1;
    if (count < 0 || count > std::numeric_limits<int>::max()) ThrowArrayCreate();
    return CreateArray(std::vector<TVarArrayBound>{{lowBound, static_cast<int>(count)}}, elementType);
}

Variant Variant::CreateArray(const std::vector<TVarArrayBound>& bounds, TVarType elementType) {
    if (!IsArrayElementType(elementType) || bounds.empty()) ThrowArrayCreate();
    qint64 count = 1;
    for (const auto& b : bounds) {
        if (!HighBoundFits(b)) ThrowArrayCreate();
        count *= b.ElementCount;
        // Checked after every dimension, not once at the end: both factors then fit in an int, so
        // the 64-bit product cannot overflow. As a result, huge leading dimensions raise even if a
        // later one is empty.
        if (count > std::numeric_limits<int>::max()) ThrowArrayCreate();
    }
    auto array = std::make_shared<VarArray>();
    array->elementType = elementType;
    array->bounds = bounds;
    array->Resize(static_cast<int>(count));
    return OfArray(varArray | elementType, std::move(array));
}

Variant Variant::ArrayOf(std::initializer_list<Variant> items) {
    return ArrayOf(std::vector<Variant>(items));
}

// Elements are stored as they are, without conversion, so one array can mix types. The low bound
// is 0.
Variant Variant::ArrayOf(const std::vector<Variant>& items) {
    auto array = std::make_shared<VarArray>();
    array->elementType = varVariant;
    array->bounds = {{0, static_cast<int>(items.size())}};
    array->items = items;
    return OfArray(varArray | varVariant, std::move(array));
}

// --- arrays ---

const VarArray& Variant::Array() const {
    if (!IsArray()) ThrowNotArray();
    return *m_arr;
}

// Every write to an array goes through this or MutableVariantElement. A body with other holders is
// copied first, so a reference obtained earlier from Array() may still point at the old body.
// Arrays nested in the elements stay shared after the copy and are separated when they are
// themselves written.
VarArray& Variant::MutableArray() {
    if (!IsArray()) ThrowNotArray();
    if (m_arr.use_count() > 1) m_arr = std::make_shared<VarArray>(*m_arr);
    return *m_arr;
}

int Variant::DimCount() const noexcept { return IsArray() ? static_cast<int>(Array().bounds.size()) : 0; }

// Dimensions count from 1, so 0 raises. A variant that is not an array raises too, whereas
// DimCount returns 0 for it.
int Variant::LowBound(int dim) const {
    const auto& b = Array().bounds;
    if (dim < 1 || dim > static_cast<int>(b.size())) ThrowBadIndex();
    return b[dim - 1].LowBound;
}

int Variant::HighBound(int dim) const {
    const auto& b = Array().bounds;
    if (dim < 1 || dim > static_cast<int>(b.size())) ThrowBadIndex();
    return b[dim - 1].HighBound();
}

int Variant::ElementCount() const { return Array().Count(); }

TVarType Variant::ElementType() const { return Array().elementType; }

Variant Variant::GetElement(int index) const {
    const VarArray& a = Array();
    return a.Get(a.Offset(index));
}

void Variant::SetElement(int index, const Variant& value) {
    // The offset is found before the body is detached, so a bad index raises without a copy; it
    // stays valid because the copy has the same bounds.
    StoreElement(Array().Offset(index), value);
}

// Gives access to an element without copying it. Returns null where GetElement would raise, and
// also for arrays of any other element type. The pointer lasts only as long as the body is alive
// and not resized.
const Variant* Variant::VariantElement(int index) const noexcept {
    if (!IsArray()) return nullptr;
    const std::size_t offset = VariantElementOffset(*m_arr, index);
    return offset == kNoElement ? nullptr : &m_arr->items[offset];
}

Variant* Variant::MutableVariantElement(int index) {
    if (!IsArray()) return nullptr;
    const std::size_t offset = VariantElementOffset(*m_arr, index);
    if (offset == kNoElement) return nullptr;
    // Detached only once the element is known to exist, so a miss costs no copy. The pointer must
    // be used before this variant is copied again: a later copy shares the body and would see
    // writes made through it.
    if (m_arr.use_count() > 1) m_arr = std::make_shared<VarArray>(*m_arr);
    return &m_arr->items[offset];
}

Variant Variant::GetElement(const std::vector<int>& indices) const {
    const VarArray& a = Array();
    return a.Get(a.Offset(indices));
}

void Variant::SetElement(const std::vector<int>& indices, const Variant& value) {
    StoreElement(Array().Offset(indices), value);
}

void Variant::StoreElement(int offset, const Variant& value) {
    const TVarType et = Array().elementType;
    // Arrays of variants need no conversion, so a value of any type goes in directly.
    if (et == varVariant) {
        MutableArray().items[static_cast<std::size_t>(offset)] = value;
        return;
    }
    // Convert before detaching so a failed conversion leaves the shared body alone.
    const Variant stored = value.AsType(et);
    MutableArray().Set(offset, stored);
}

// Resizes the last dimension only. As the first index varies fastest, the elements that remain
// keep their offsets: growing 2 x 3 to 2 x 4 appends two default elements after the existing six.
// All checks come before MutableArray, so a refused size leaves the array and its sharing
// unchanged.
void Variant::Redim(int highBound) {
    const VarArray& a = Array();
    const qint64 count = qint64(highBound) - a.bounds.back().LowBound + 1;
    if (count < 0 || count > std::numeric_limits<int>::max()) ThrowArrayCreate();
    qint64 total = count;
    for (std::size_t d = 0; d + 1 < a.bounds.size(); ++d) total *= a.bounds[d].ElementCount;
    if (total > std::numeric_limits<int>::max()) ThrowArrayCreate();
    VarArray& m = MutableArray();
    m.bounds.back().ElementCount = static_cast<int>(count);
    m.Resize(static_cast<int>(total));
}

const QByteArray& Variant::Bytes() const noexcept {
    // The function returns a reference, so the empty result for anything but a byte array needs an
    // object that outlives the call.
    static const QByteArray none;
    return IsByteArray() ? Array().bytes : none;
}

int Variant::ElementSize() const { return IsArray() ? ElementWidth(Array().elementType) : 0; }

// Packs the elements in storage order without gaps, low byte first whatever the machine's own
// order. An integer 258 becomes 02 01 00 00 and a smallint -2 becomes FE FF.
QByteArray Variant::RawArrayData() const {
    const VarArray& a = Array();
    if (a.elementType == varByte) return a.bytes;
    const int width = ElementWidth(a.elementType);
    // Strings, variants and interfaces have no fixed width and raise, even when the array is
    // empty.
    if (width == 0) ThrowInvalidOp();
    QByteArray out;
    out.reserve(qsizetype(width) * a.Count());
    for (const Variant& item : a.items) {
        quint64 bits = 0;
        switch (a.elementType) {
        case varSingle: {
            // Singles are held as doubles in the variant, so the value is narrowed to get its
            // 4-byte pattern.
            const float f = static_cast<float>(DoubleOf(item));
            quint32 u;
            std::memcpy(&u, &f, 4);
            bits = u;
            break;
        }
        case varDouble: case varDate: {
            const double d = DoubleOf(item);
            std::memcpy(&bits, &d, 8);
            break;
        }
        // True is held as 1 but written with all 16 bits set.
        case varBoolean: bits = IntOf(item) ? 0xFFFF : 0; break;
        default: bits = static_cast<quint64>(IntOf(item)); break;
        }
        for (int i = 0; i < width; ++i) out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return out;
}

std::vector<Variant> Variant::ToVector() const {
    const VarArray& a = Array();
    // The result is zero-based, so the low bound is lost: elements 5 to 7 end up at positions 0 to
    // 2. Arrays with more dimensions raise, as a flat list would lose their shape.
    if (a.bounds.size() != 1) ThrowBadIndex();
    std::vector<Variant> out;
    out.reserve(a.Count());
    for (int i = 0; i < a.Count(); ++i) out.push_back(a.Get(i));
    return out;
}

// --- references ---

TObject* Variant::ToObject() const noexcept {
    // The type is tested before m_ref is touched, because for other types that storage may hold a
    // number, a string or an array. The object is read from the guard at each call, so the result
    // should not be kept in place of the variant.
    if (m_type != varObject) return nullptr;
    return m_ref->guard ? m_ref->guard->object.load() : nullptr;
}

QObject* Variant::ToQObject() const noexcept {
    if (m_type != varObject) return nullptr;
    return m_ref->qobject.data();
}

std::shared_ptr<IInterface> Variant::ToInterface() const noexcept {
    if (m_type != varUnknown && m_type != varDispatch) return nullptr;
    return m_ref->intf;
}

// --- identity ---

bool Variant::Identical(const Variant& other) const {
    // No conversion takes place: an Integer 1 and an Int64 1 differ, as do equal texts of types
    // OleStr and String. Equal types also mean equal slots, so the switch can read both sides by
    // this one's slot.
    if (m_type != other.m_type) return false;
    switch (m_slot) {
    case Slot::None: return true;
    case Slot::Int: return IntOf(*this) == IntOf(other);
    case Slot::Dbl: {
        const double a = DoubleOf(*this), b = DoubleOf(other);
        // A NaN is unequal even to itself, so two NaNs are matched explicitly. Zero and negative
        // zero count as identical.
        return a == b || (a != a && b != b);
    }
    case Slot::Str: return TextOf(*this) == TextOf(other);
    case Slot::Arr: {
        const VarArray& a = Array();
        const VarArray& b = other.Array();
        // Copies that have not been written since share one body, which spares the comparison of
        // every element.
        if (&a == &b) return true;
        if (a.elementType != b.elementType || a.bounds.size() != b.bounds.size()) return false;
        // The low bounds must match as well as the counts. Equal counts also guarantee that both
        // `items` are equally long, which the element loop below relies on.
        for (std::size_t d = 0; d < a.bounds.size(); ++d)
            if (a.bounds[d].LowBound != b.bounds[d].LowBound || a.bounds[d].ElementCount != b.bounds[d].ElementCount)
                return false;
        if (a.elementType == varByte) return a.bytes == b.bytes;
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (!a.items[i].Identical(b.items[i])) return false;
        return true;
    }
    default: {
        const ObjectRef& a = *m_ref;
        const ObjectRef& b = *other.m_ref;
        // Compares which object is referred to, not its contents. Two references that hold nothing
        // are identical if their types match.
        return a.guard == b.guard && a.qobject == b.qobject && a.intf == b.intf;
    }
    }
}

// --- free helpers ---

Variant VarArrayOf(const std::vector<Variant>& items) { return Variant::ArrayOf(items); }

Variant VarArrayCreate(int lowBound, int highBound, TVarType elementType) {
    return Variant::CreateArray(lowBound, highBound, elementType);
}

// The flags are masked off to find the base name and then put in front, array first, so a
// by-reference array of integers reads "Ref Array Integer".
QString VarTypeAsText(TVarType type) {
    QString name;
    switch (type & varTypeMask) {
    case varEmpty: name = QStringLiteral("Empty"); break;
    case varNull: name = QStringLiteral("Null"); break;
    case varSmallint: name = QStringLiteral("Smallint"); break;
    case varInteger: name = QStringLiteral("Integer"); break;
    case varSingle: name = QStringLiteral("Single"); break;
    case varDouble: name = QStringLiteral("Double"); break;
    case varCurrency: name = QStringLiteral("Currency"); break;
    case varDate: name = QStringLiteral("Date"); break;
    case varOleStr: name = QStringLiteral("OleStr"); break;
    case varDispatch: name = QStringLiteral("Dispatch"); break;
    case varError: name = QStringLiteral("Error"); break;
    case varBoolean: name = QStringLiteral("Boolean"); break;
    case varVariant: name = QStringLiteral("Variant"); break;
    case varUnknown: name = QStringLiteral("Unknown"); break;
    case varShortInt: name = QStringLiteral("ShortInt"); break;
    case varByte: name = QStringLiteral("Byte"); break;
    case varWord: name = QStringLiteral("Word"); break;
    case varLongWord: name = QStringLiteral("LongWord"); break;
    case varInt64: name = QStringLiteral("Int64"); break;
    case varObject: name = QStringLiteral("Object"); break;
    case varString: name = QStringLiteral("String"); break;
    default:
        // A code without a name is shown as at least four uppercase hex digits, so 2a would read
        // $002A.
        name = QLatin1Char('$') + QString::number(type & varTypeMask, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        break;
    }
    if (type & varArray) name = QStringLiteral("Array ") + name;
    if (type & varByRef) name = QStringLiteral("Ref ") + name;
    return name;
}
