// Conversions between variant types and the platform's comparison of two variants.

#include "VariantInternal.h"
#include "variant/SysUtils.h"
#include "variant/Variant.h"

#include <cmath>
#include <limits>

namespace varimpl {

void ThrowCast(TVarType from, TVarType to) {
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

void ThrowOverflow(TVarType from, TVarType to) {
    throw EVariantOverflowError(QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                                    .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

void ThrowInvalidOp() { throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation")); }

void ThrowNotArray() { throw EVariantInvalidOpError(QStringLiteral("Variant is not an array")); }

void ThrowBadIndex() { throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds")); }

bool IsIntegerType(TVarType type) noexcept {
    switch (type) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool IsReferenceType(TVarType type) noexcept {
    return type == varObject || type == varUnknown || type == varDispatch;
}

// Relies on the default floating-point rounding mode, in which nearbyint takes ties to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. The two types serve only the error text.
qint64 RoundHalfEven(double value, TVarType from, TVarType to) {
    // 2^63 is exactly representable; anything at or above it (or NaN) does not fit.
    constexpr double limit = 9223372036854775808.0;
    const double r = std::nearbyint(value);
    // The lower bound is inclusive because -2^63 itself fits. The test is written as a negated
    // range so that NaN, which fails both comparisons, also ends in the overflow error before the
    // cast.
    if (!(r >= -limit && r < limit)) ThrowOverflow(from, to);
    return static_cast<qint64>(r);
}

// Works on the scaled integer alone, so no digits are lost in a double. 25000 (2.5) has quotient 2
// and remainder 5000, and stays 2 because 2 is even; 35000 (3.5) goes from 3 to 4, and -35000 from
// -3 to -4.
qint64 CurrencyToInteger(qint64 scaled) {
    qint64 q = scaled / 10000;
    const qint64 r = scaled % 10000;
    // The sign comes from the scaled value, not the quotient, which is 0 for amounts such as -6000
    // (-0.6) that must still round to -1.
    const qint64 sign = scaled < 0 ? -1 : 1;
    const qint64 ar = r < 0 ? -r : r;
    if (ar > 5000 || (ar == 5000 && (q & 1))) q += sign;
    return q;
}

// Writes value only when it returns true; on other text the caller's variable stays as it was.
bool TextToBool(const QString& text, bool& value) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return value = true, true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return value = false, true;
    return false;
}

// Accepts Empty as 0 and True as -1, rounds fractions to the nearest integer, and throws a cast
// error for Null, arrays, references and error values. The result may lie outside the target type,
// which is named here only for error texts, so callers narrowing it must use FitsOrdinal.
qint64 IntegerValue(const Variant& v, TVarType to) {
    const TVarType t = v.VarType();
    switch (t) {
    case varEmpty: return 0;
    case varBoolean: return IntOf(v) ? -1 : 0;
    case varSingle: case varDouble: case varDate: return RoundHalfEven(DoubleOf(v), t, to);
    case varCurrency: return CurrencyToInteger(IntOf(v));
    case varOleStr: case varString: {
        qint64 i;
        double d;
        bool b;
        // The integer reading comes first so that long numbers keep every digit; as a double,
        // 9007199254740993 would lose its last one. Text such as "2.5" then goes through the
        // double and gives 2, and only then are the words True and False tried.
        if (TryStrToInt64(TextOf(v), i)) return i;
        if (TryStrToFloat(TextOf(v), d)) return RoundHalfEven(d, t, to);
        if (TextToBool(TextOf(v), b)) return b ? -1 : 0;
        ThrowCast(t, to);
    }
    default:
        if (IsIntegerType(t)) return IntOf(v);
        ThrowCast(t, to);
    }
}

// Follows the same rules as IntegerValue but without rounding. 64-bit integers beyond 2^53 may
// lose low digits here, which is why exact paths avoid this function.
double DoubleValue(const Variant& v, TVarType to) {
    const TVarType t = v.VarType();
    switch (t) {
    case varEmpty: return 0;
    case varBoolean: return IntOf(v) ? -1 : 0;
    case varSingle: case varDouble: case varDate: return DoubleOf(v);
    case varCurrency: return static_cast<double>(IntOf(v)) / 10000.0;
    case varOleStr: case varString: {
        double d;
        bool b;
        if (TryStrToFloat(TextOf(v), d)) return d;
        if (TextToBool(TextOf(v), b)) return b ? -1 : 0;
        ThrowCast(t, to);
    }
    default:
        if (IsIntegerType(t)) return static_cast<double>(IntOf(v));
        ThrowCast(t, to);
    }
}

// Types without a case, varInt64 among them, count as fitting, because a qint64 is already within
// their range.
bool FitsOrdinal(TVarType type, qint64 value) noexcept {
    switch (type) {
    case varSmallint: return value >= -32768 && value <= 32767;
    case varInteger: return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    case varShortInt: return value >= -128 && value <= 127;
    case varByte: return value >= 0 && value <= 255;
    case varWord: return value >= 0 && value <= 65535;
    case varLongWord: return value >= 0 && value <= std::numeric_limits<quint32>::max();
    default: return true;
    }
}

}  // namespace varimpl

using namespace varimpl;

// Any nonzero number is true. Text may be True, False or a number, so "0" is false and "2" is
// true, while other text throws a cast error.
bool Variant::ToBoolOther() const {
    switch (m_type) {
    case varEmpty: return false;
    case varSingle: case varDouble: case varDate: return DoubleOf(*this) != 0;
    case varBoolean: case varCurrency: return IntOf(*this) != 0;
    case varOleStr: case varString: {
        bool b;
        double d;
        if (TextToBool(TextOf(*this), b)) return b;
        if (TryStrToFloat(TextOf(*this), d)) return d != 0;
        ThrowCast(m_type, varBoolean);
    }
    default:
        if (IsIntegerType(m_type)) return IntOf(*this) != 0;
        ThrowCast(m_type, varBoolean);
    }
}

// IntegerValue checks only the 64-bit range, so a value such as 3000000000 has to be stopped here
// before the cast cuts it.
int Variant::ToIntOther() const {
    const qint64 v = IntegerValue(*this, varInteger);
    if (!FitsOrdinal(varInteger, v)) ThrowOverflow(m_type, varInteger);
    return static_cast<int>(v);
}

qint64 Variant::ToInt64Other() const { return IntegerValue(*this, varInt64); }

double Variant::ToDoubleOther() const { return DoubleValue(*this, varDouble); }

double Variant::ToDateOther() const {
    if (IsString()) {
        double d;
        // Text is read as a date first and only then as a plain number of days.
        if (TryStrToDateTime(TextOf(*this), d) || TryStrToFloat(TextOf(*this), d)) return d;
        ThrowCast(m_type, varDate);
    }
    return DoubleValue(*this, varDate);
}

// Returns the amount times 10000, the form FromCurrencyScaled takes; True is -1 and therefore
// becomes -10000.
qint64 Variant::ToCurrencyScaledOther() const {
    switch (m_type) {
    case varEmpty: return 0;
    case varBoolean: return IntOf(*this) ? -10000 : 0;
    default:
        if (IsIntegerType(m_type)) {
            const qint64 v = IntOf(*this);
            // The limit is 922337203685477, the largest whole amount whose scaled form still fits.
            // It is tested before the multiplication, since signed overflow would be undefined.
            constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10000;
            if (v > limit || v < -limit) ThrowOverflow(m_type, varCurrency);
            return v * 10000;
        }
        // Doubles and text are scaled as doubles and then rounded: 1.5 becomes 15000. A scaled
        // result outside 64 bits, or NaN, throws an overflow error.
        return RoundHalfEven(DoubleValue(*this, varCurrency) * 10000.0, m_type, varCurrency);
    }
}

// Empty gives an empty text, but Null reaches the default branch and throws, as do arrays,
// references and error values. VarToStr and VarToStrDef exist to take Null out first.
QString Variant::ToString() const {
    switch (m_type) {
    case varEmpty: return QString();
    case varBoolean: return IntOf(*this) ? QStringLiteral("True") : QStringLiteral("False");
    // Seven significant digits match the precision of a float; more would show digits that come
    // from widening it to double.
    case varSingle: return FloatToStrF(DoubleOf(*this), TFloatFormat::ffGeneral, 7, 0);
    case varDouble: return FloatToStr(DoubleOf(*this));
    case varDate: return DateTimeToStr(DoubleOf(*this));
    case varCurrency: return CurrToStr(IntOf(*this));
    case varOleStr: case varString: return TextOf(*this);
    default:
        if (IsIntegerType(m_type)) return IntToStr(IntOf(*this));
        ThrowCast(m_type, varString);
    }
}

std::uint32_t Variant::ErrorCode() const { return m_type == varError ? static_cast<std::uint32_t>(IntOf(*this)) : 0; }

// Checks run from the general to the particular: same type, array targets, sources that cannot
// convert, then the target's own case. Failures surface as a cast error when the types do not go
// together and as an overflow error when the value is too large.
Variant Variant::AsType(TVarType type) const {
    if (type == m_type) return *this;
    if (type & varArray) {
        if (!IsArray()) ThrowCast(m_type, type);
        const VarArray& a = Array();
        Variant result = CreateArray(a.bounds, type & varTypeMask);
        VarArray& r = result.MutableArray();
        // The result was created with the source's bounds, so the same flat index addresses the
        // same element in both.
        for (int i = 0; i < a.Count(); ++i) r.Set(i, a.Get(i));
        return result;
    }
    // Tested before the switch so that even the targets varEmpty, varNull and varVariant refuse an
    // array or a reference.
    if (IsArray() || IsReferenceType(m_type)) ThrowCast(m_type, type);
    if (m_type == varNull && type != varEmpty && type != varVariant) ThrowCast(m_type, type);
    switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varVariant: return *this;
    case varBoolean: return Variant(ToBool());
    case varSingle: {
        const double d = DoubleValue(*this, type);
        // Infinity and NaN pass through, as a float can hold them; only a finite value such as
        // 1e39 counts as overflow.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) ThrowOverflow(m_type, type);
        return Variant(static_cast<float>(d));
    }
    case varDouble: return Variant(ToDouble());
    case varDate: return FromDate(ToDate());
    case varCurrency: return FromCurrencyScaled(ToCurrencyScaled());
    case varOleStr: case varString: return FromString(ToString(), type);
    case varError: ThrowCast(m_type, type);
    default:
        // The type has to be an integer type before FitsOrdinal is asked, because that function
        // says yes to types it does not know. For varByte, 300 then converts to an integer but
        // fails the range check and throws.
        if (!IsIntegerType(type)) ThrowCast(m_type, type);
        const qint64 v = IntegerValue(*this, type);
        if (!FitsOrdinal(type, v)) ThrowOverflow(m_type, type);
        return OfOrdinal(type, v);
    }
}

// --- comparison ---

namespace {

template <class T>
TVariantRelationship Relate(const T& a, const T& b) {
    if (a < b) return TVariantRelationship::vrLessThan;
    if (b < a) return TVariantRelationship::vrGreaterThan;
    if (a == b) return TVariantRelationship::vrEqual;
    return TVariantRelationship::vrNotEqual;  // NaN
}

bool IsIntegral(TVarType t) { return t == varEmpty || t == varBoolean || IsIntegerType(t); }

}  // namespace

// The order of the tests decides the meaning of mixed operands: Null, arrays, references and
// errors are settled first, then text, dates and exact integers, and whatever is left is compared
// as doubles.
TVariantRelationship Variant::Compare(const Variant& other) const {
    const TVarType a = m_type, b = other.m_type;
    // Null equals Null and sorts before everything else. This comes before the array check, so
    // comparing Null with an array gives an answer and does not throw.
    if (a == varNull || b == varNull) {
        if (a == b) return TVariantRelationship::vrEqual;
        return a == varNull ? TVariantRelationship::vrLessThan : TVariantRelationship::vrGreaterThan;
    }
    if (IsArray() || other.IsArray()) ThrowCast(b, a);
    if (IsReferenceType(a) || IsReferenceType(b)) {
        if (!IsReferenceType(a) || !IsReferenceType(b)) ThrowCast(b, a);
        return Identical(other) ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
    }
    if (a == varError || b == varError) {
        if (a != b) ThrowCast(b, a);
        return IntOf(*this) == IntOf(other) ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
    }
    // Empty counts as text here and as an integer further down, so it equals both "" and 0.
    const bool textA = IsString() || a == varEmpty, textB = other.IsString() || b == varEmpty;
    if (textA && textB) {
        const int c = ToString().compare(other.ToString(), Qt::CaseSensitive);
        return Relate(c, 0);
    }
    // A date on one side makes the other side a date as well, so text is parsed as a date and
    // throws if it is neither date nor number.
    if (a == varDate || b == varDate) return Relate(ToDate(), other.ToDate());
    // Stored values are compared directly; through IntegerValue True would become -1 and sort
    // below False.
    if (a == varBoolean && b == varBoolean) return Relate(IntOf(*this), IntOf(other));
    // Integers are compared in 64 bits because neighbours above 2^53 can become equal as doubles.
    if (IsIntegral(a) && IsIntegral(b)) return Relate(ToInt64(), other.ToInt64());
    if (a == varCurrency && b == varCurrency) return Relate(IntOf(*this), IntOf(other));
    // Text against a number ends here, so "abc" compared with 5 throws a cast error instead of
    // being unequal.
    return Relate(ToDouble(), other.ToDouble());
}

// Can throw, since Compare does for operands that do not go together. NaN is not equal to itself.
bool operator==(const Variant& a, const Variant& b) { return a.Compare(b) == TVariantRelationship::vrEqual; }

bool operator<(const Variant& a, const Variant& b) { return a.Compare(b) == TVariantRelationship::vrLessThan; }

QString VarToStr(const Variant& v) { return v.IsNull() ? QString() : v.ToString(); }

// The replacement text is for Null only; an Empty variant still gives an empty text.
QString VarToStrDef(const Variant& v, const QString& nullText) { return v.IsNull() ? nullText : v.ToString(); }

Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }
