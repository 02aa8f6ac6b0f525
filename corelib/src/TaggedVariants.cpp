// Tagged variants, object variants and the generic variant helpers of unit Systems.

#include "corelib/TaggedVariants.h"
#include "corelib/GuidForms.h"
#include "corelib/SysErrors.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr char kTag[4] = {'V', 'u', 'd', 'T'};
// Both sizes include the 6-byte header of tag and kind, which leaves 10 bytes for the float and 16
// for the GUID.
constexpr int kFloatSize = 16;
constexpr int kGuidSize = 22;

// Layout: four tag bytes, the kind with its low byte first, then the payload. KindOf and the
// readers that skip 6 bytes depend on this order.
Variant Tagged(TVarType kind, const QByteArray& payload) {
    QByteArray bytes(kTag, 4);
    bytes.append(static_cast<char>(kind & 0xFF));
    bytes.append(static_cast<char>(kind >> 8));
    bytes.append(payload);
    return Variant::FromBytes(bytes);
}

bool HasTag(const Variant& v) {
    // The length is tested before the bytes are touched, and 6 is the least that lets KindOf read
    // its two bytes.
    return v.IsByteArray() && v.Bytes().size() >= 6 && std::memcmp(v.Bytes().constData(), kTag, 4) == 0;
}

TVarType KindOf(const QByteArray& b) {
    // The quint8 casts stop a byte of 0x80 or above from being sign-extended and spoiling the
    // other half of the kind.
    return static_cast<TVarType>(static_cast<quint8>(b[4]) | static_cast<quint8>(b[5]) << 8);
}

// Stricter than HasTag: the exact size is required too, so callers can read the full payload
// without another length check.
bool IsTagged(const Variant& v, TVarType kind, int size) {
    return HasTag(v) && v.LowBound() == 0 && v.Bytes().size() == size && KindOf(v.Bytes()) == kind;
}

[[noreturn]] void InvalidVarRec() {
    throw EVariantTypeCastError(QStringLiteral("Invalid variant type conversion"));
}

}  // namespace

// --- tagged GUIDs and floats ---

Variant VarFromGUID(const TGUID& guid) { return Tagged(varGUID, guid.ToBytes()); }

bool VarIsGUID(const Variant& v) { return IsTagged(v, varGUID, kGuidSize); }

TGUID VarToGUID(const Variant& v) {
    if (VarIsGUID(v)) return TGUID::FromBytes(v.Bytes().constData() + 6);
    return BracedStringToGUID(v.ToString());
}

// Writes the 80-bit extended format by arithmetic, so the result does not depend on how the
// platform stores long double. Bytes 0 to 7 hold the mantissa, low byte first, and bytes 8 and 9
// the exponent with the sign on top. For 1.0, frexp gives f = 0.5 and e = 1, so the exponent is
// 16383 (0x3FFF), the mantissa is 2^63, and the bytes are seven 00, then 80 FF 3F.
QByteArray ExtendedToBytes(long double value) {
    quint64 mantissa = 0;
    unsigned exponent = 0;
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        const long double f = std::frexp(std::fabs(value), &e);  // |value| = f * 2^e, f in [0.5, 1)
        // The format counts its mantissa from 1 up to 2 where frexp gives 0.5 up to 1, hence the
        // -1; 16383 is the exponent bias.
        const int biased = e - 1 + 16383;
        // Too large for the format, so it is stored as infinity.
        if (biased >= 0x7FFF) {
            exponent = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (biased <= 0) {
            // At biased 0 the factor is 2^63, which leaves the top mantissa bit clear as a
            // denormal needs. Each step lower loses one more bit, until tiny values become 0.
            mantissa = static_cast<quint64>(std::ldexp(f, biased + 63));  // denormal, exponent field 0
        } else {
            exponent = static_cast<unsigned>(biased);
            // f is at least 0.5, so the scaled mantissa has its top bit set; this format stores
            // that leading 1 explicitly.
            mantissa = static_cast<quint64>(std::ldexp(f, 64));
        }
    }
    // signbit is used instead of value < 0 so that minus zero keeps its sign.
    if (std::signbit(value)) exponent |= 0x8000;
    QByteArray bytes(10, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(mantissa >> (8 * i));
    bytes[8] = static_cast<char>(exponent & 0xFF);
    bytes[9] = static_cast<char>(exponent >> 8);
    return bytes;
}

long double ExtendedFromBytes(const char* bytes10) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes10);
    quint64 mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
    const unsigned se = b[8] | unsigned(b[9]) << 8;
    const unsigned exponent = se & 0x7FFF;
    long double r;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit leading bit; if nothing is left the value is infinity,
        // otherwise NaN.
        r = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // The mantissa is read as a 64-bit integer, so 63 is taken off the exponent: for 1.0, 2^63
        // * 2^(16383 - 16383 - 63) = 1. Exponent field 0 uses the scale of field 1, matching the
        // denormals written by ExtendedToBytes.
        const int e = exponent == 0 ? 1 - 16383 - 63 : static_cast<int>(exponent) - 16383 - 63;
        r = std::ldexp(static_cast<long double>(mantissa), e);
    }
    return (se & 0x8000) ? -r : r;
}

Variant VarFromFloat(long double value) { return Tagged(varExtended, ExtendedToBytes(value)); }

bool VarIsFloat(const Variant& v) { return IsTagged(v, varExtended, kFloatSize); }

long double VarToFloat(const Variant& v) {
    if (VarIsFloat(v)) return ExtendedFromBytes(v.Bytes().constData() + 6);
    return v.ToDouble();
}

// --- object variants ---

Variant VarFromObject(TObject* object) { return Variant::FromObject(object); }

TObject* VarToObject(const Variant& v) { return v.ToObject(); }

bool VarIsObject(const Variant& v) { return v.IsObject(); }

// --- kinds and equality ---

TVarType VarTypeEx(const Variant& v) { return HasTag(v) ? KindOf(v.Bytes()) : v.VarType(); }

// A tagged value is judged by the kind in its tag, not by the byte array that carries it.
bool VarIsArrayEx(const Variant& v) { return (VarTypeEx(v) & varArray) != 0; }

namespace {

// The indices of the element at `offset` in storage order (the first index varies fastest).
std::vector<int> IndicesAt(const Variant& v, int offset) {
    std::vector<int> indices(v.DimCount());
    for (int d = 1; d <= v.DimCount(); ++d) {
        const int count = v.HighBound(d) - v.LowBound(d) + 1;
        // Mixed-radix split: with bounds 0..1 and 0..2, offset 3 gives 3 % 2 = 1 for the first
        // index, carries 3 / 2 = 1, and gives 1 for the second.
        indices[d - 1] = v.LowBound(d) + offset % count;
        offset /= count;
    }
    return indices;
}

bool IsTextArray(const Variant& v) { return v.ElementType() == varOleStr || v.ElementType() == varString; }

bool Equal(const Variant& a, const Variant& b);

// Only element counts are compared, not bounds or shape, so an array 0..2 can equal one 1..3. This
// is why each side computes its own indices. Variant and text arrays are compared element by
// element; the rest byte by byte.
bool ArraysEqual(const Variant& a, const Variant& b) {
    const int count = a.ElementCount();
    if (count != b.ElementCount()) return false;
    const bool variantsA = a.ElementType() == varVariant, variantsB = b.ElementType() == varVariant;
    if (variantsA != variantsB) return false;
    if (variantsA || (IsTextArray(a) && IsTextArray(b))) {
        for (int i = 0; i < count; ++i)
            if (!Equal(a.GetElement(IndicesAt(a, i)), b.GetElement(IndicesAt(b, i)))) return false;
        return true;
    }
    const QByteArray x = a.RawArrayData(), y = b.RawArrayData();
    return x.size() == y.size() && x == y;
}

bool SameAs(const Variant& a, const Variant& b) { return a.Compare(b) == TVariantRelationship::vrEqual; }

// The order of the tests matters: arrays, Null, Empty and the special kinds are settled first, so
// the final line converts only ordinary values. That conversion takes b to the type of a, so
// swapping the arguments may change the result.
bool Equal(const Variant& a, const Variant& b) {
    const TVarType ka = VarTypeEx(a), kb = VarTypeEx(b);
    const bool arrayA = (ka & varArray) != 0, arrayB = (kb & varArray) != 0;
    if (arrayA && arrayB) return ArraysEqual(a, b);
    if (arrayA || arrayB) return false;
    if (ka == varNull || kb == varNull) return ka == kb;
    if (ka == varEmpty) return kb == varEmpty || SameAs(a.AsType(kb), b);
    if (ka == varExtended) {
        // Two tagged floats are compared at full long double precision; against another kind the
        // float is first narrowed to double. NaN is not equal even to itself.
        if (kb == varExtended) return VarToFloat(a) == VarToFloat(b);
        if (kb == varGUID) return false;
        return SameAs(Variant(static_cast<double>(VarToFloat(a))), b);
    }
    if (ka == varGUID) {
        if (kb == varExtended) return false;
        if (kb == varGUID) return VarToGUID(a) == VarToGUID(b);
        // A GUID against an ordinary value is compared by parsing that value's text as a braced
        // GUID.
        return BracedStringToGUID(b.ToString()) == VarToGUID(a);
    }
    if (ka == varObject) return kb == varObject && a.Identical(b);
    if (kb == varExtended) return SameAs(a, Variant(static_cast<double>(VarToFloat(b))));
    if (kb == varGUID) return BracedStringToGUID(a.ToString()) == VarToGUID(b);
    if (kb == varObject) return false;
    return SameAs(a, b.AsType(ka));
}

}  // namespace

bool VarIsEqual(const Variant& a, const Variant& b) {
    try {
        return Equal(a, b);
    } catch (...) {
        return false;
    }
}

QString SafeVarToStr(const Variant& v) {
    try {
        return VarToStr(v);
    } catch (...) {
        return QString();
    }
}

bool VarIsEmptyParam(const Variant& v) { return v.IsError() && v.ErrorCode() == VAR_PARAM_NOT_FOUND; }

// --- buffers and lists ---

Variant VarFromBuffer(const void* buffer, int length) {
    // Nothing to copy gives Null, not an empty array.
    if (length <= 0 || !buffer) return Variant::Null();
    return Variant::FromBytes(QByteArray(static_cast<const char*>(buffer), length));
}

int VarToBuffer(const Variant& v, void* buffer, int count) {
    if (count <= 0 || !buffer || !v.IsArray() || v.ElementSize() == 0) return 0;
    const QByteArray data = v.IsByteArray() ? v.Bytes() : v.RawArrayData();
    // Copies the smaller of the two sizes: 8 bytes of data with count 4 copies 4 and returns 4.
    const int n = std::min<qsizetype>(count, data.size());
    std::memcpy(buffer, data.constData(), n);
    return n;
}

void VarArrayToStrings(const Variant& v, QStringList& strings) {
    // Cleared before the check, so anything but a one-dimensional array leaves an empty list, not
    // the old contents.
    strings.clear();
    if (!v.IsArray() || v.DimCount() != 1) return;
    for (const Variant& item : v.ToVector()) strings.append(VarToStr(item));
}

// --- argument records ---

QString VarRecString(const TVarRec& rec) {
    switch (rec.VType) {
    case TVarRec::vtChar: case TVarRec::vtString: case TVarRec::vtPChar: case TVarRec::vtWideChar:
    case TVarRec::vtPWideChar: case TVarRec::vtAnsiString: case TVarRec::vtWideString:
    case TVarRec::vtUnicodeString:
        return rec.VText;
    case TVarRec::vtVariant: return rec.VVariant.ToString();
    default: InvalidVarRec();
    }
}

int VarRecInteger(const TVarRec& rec) {
    switch (rec.VType) {
    case TVarRec::vtInteger: return static_cast<int>(rec.VInteger);
    case TVarRec::vtVariant: return rec.VVariant.ToInt();
    // Keeps the low 32 bits without a range check: 0x100000005 becomes 5.
    case TVarRec::vtInt64: return static_cast<int>(static_cast<quint32>(rec.VInteger));
    default: InvalidVarRec();
    }
}

bool VarRecBoolean(const TVarRec& rec) {
    // Unlike the string and integer readers, this one does not accept a variant record.
    if (rec.VType != TVarRec::vtBoolean) InvalidVarRec();
    return rec.VInteger != 0;
}
