// The platform's variant operators: arithmetic, integer division, logic and shifts.

#include "VariantInternal.h"
#include "variant/SysUtils.h"
#include "variant/Variant.h"

#include <cmath>
#include <limits>

using namespace varimpl;

namespace {

// An operand reduced to the number it stands for.
struct Num {
    enum Kind { Int, Cur, Dbl, Date } kind = Int;
    qint64 i = 0;     // Int; Cur scaled by 10000
    double d = 0;     // Dbl, Date
    // Text sets it as well when its integer does not fit 32 bits.
    bool wide = false;  // an Int that came from a 64-bit or unsigned 32-bit type

    double AsDouble() const { return kind == Int ? double(i) : kind == Cur ? double(i) / 10000.0 : d; }
    // Meaningful for Int and Cur only; in the other kinds i stays 0.
    qint64 AsScaled() const { return kind == Int ? i * 10000 : i; }
};

// Doubles, currencies and dates are not listed, so when one is used in an integer operation the
// result is 64 bits wide.
bool Narrow(TVarType t) {
    return t == varEmpty || t == varBoolean || t == varSmallint || t == varInteger || t == varShortInt ||
           t == varByte || t == varWord;
}

void CheckOperand(const Variant& v) {
    if (v.IsArray() || IsReferenceType(v.VarType()) || v.IsError()) ThrowInvalidOp();
}

// Null has to be handled by the caller beforehand; here it would end in a cast error. Text takes
// the kind it reads as: "5" is a narrow Int, "3000000000" a wide one, "True" is -1, and other text
// throws.
Num ToNum(const Variant& v) {
    CheckOperand(v);
    Num n;
    const TVarType t = v.VarType();
    switch (t) {
    case varSingle: case varDouble: n.kind = Num::Dbl; n.d = DoubleOf(v); return n;
    case varDate: n.kind = Num::Date; n.d = DoubleOf(v); return n;
    case varCurrency: n.kind = Num::Cur; n.i = IntOf(v); return n;
    case varOleStr: case varString: {
        qint64 i;
        double d;
        bool b;
        if (TryStrToInt64(TextOf(v), i)) { n.i = i; n.wide = !FitsOrdinal(varInteger, i); return n; }
        if (TryStrToFloat(TextOf(v), d)) { n.kind = Num::Dbl; n.d = d; return n; }
        if (TextToBool(TextOf(v), b)) { n.i = b ? -1 : 0; return n; }
        ThrowCast(t, varDouble);
    }
    default:
        n.i = IntegerValue(v, varInt64);
        n.wide = !Narrow(t);
        return n;
    }
}

// A result stays 32-bit only if both operands were narrow and it fits: 2147483647 + 1 becomes the
// 64-bit 2147483648, while 1 + 1 with a 64-bit operand stays 64-bit.
Variant IntResult(qint64 value, bool wide) {
    if (!wide && FitsOrdinal(varInteger, value)) return Variant(static_cast<int>(value));
    return Variant(static_cast<long long>(value));
}

Variant CurResult(double scaled) {
    constexpr double limit = 9223372036854775808.0;
    // The negated comparison also catches NaN, which must not reach the cast.
    if (!(std::fabs(scaled) < limit)) ThrowOverflow(varCurrency, varCurrency);
    return Variant::FromCurrencyScaled(static_cast<qint64>(std::nearbyint(scaled)));
}

enum class Op { Add, Sub, Mul };

// Null makes the result Null. Otherwise the pair of kinds picks the arithmetic: two integers stay
// exact, currency with currency or integer stays currency, and everything else is calculated in
// doubles.
Variant Arith(const Variant& a, const Variant& b, Op op) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const Num x = ToNum(a), y = ToNum(b);
    const bool wide = x.wide || y.wide;
    if (x.kind == Num::Int && y.kind == Num::Int) {
        qint64 r;
        const bool overflow = op == Op::Add ? __builtin_add_overflow(x.i, y.i, &r)
                              : op == Op::Sub ? __builtin_sub_overflow(x.i, y.i, &r)
                                              : __builtin_mul_overflow(x.i, y.i, &r);
        // Integer overflow is not an error: control leaves the if chain and the operation is
        // repeated in doubles below, so 9223372036854775807 + 1 gives a Double.
        if (!overflow) return IntResult(r, wide);
    } else if ((x.kind == Num::Cur || y.kind == Num::Cur) && x.kind != Num::Dbl && y.kind != Num::Dbl &&
               x.kind != Num::Date && y.kind != Num::Date) {
        if (op == Op::Mul) {
            // Both factors carry the scale, so one division by 10000 takes the extra one out: 1.5
            // * 2 is 15000 * 20000 / 10000 = 30000, which is 3.
            const double s = x.kind == Num::Cur && y.kind == Num::Cur ? double(x.i) * double(y.i) / 10000.0
                                                                       : double(x.AsScaled()) * double(y.AsScaled()) / 10000.0;
            return CurResult(s);
        }
        qint64 r;
        // Sums are exact in scaled integers, 1.5 + 2 being 15000 + 20000 = 35000. Unlike plain
        // integers, a currency that overflows throws.
        const bool overflow = op == Op::Add ? __builtin_add_overflow(x.AsScaled(), y.AsScaled(), &r)
                                            : __builtin_sub_overflow(x.AsScaled(), y.AsScaled(), &r);
        if (overflow) ThrowOverflow(varCurrency, varCurrency);
        return Variant::FromCurrencyScaled(r);
    }
    const double p = x.AsDouble(), q = y.AsDouble();
    const double r = op == Op::Add ? p + q : op == Op::Sub ? p - q : p * q;
    const bool dateA = x.kind == Num::Date, dateB = y.kind == Num::Date;
    // A date moved by a number remains a date, but the difference of two dates is a plain number
    // of days, and a product is never a date.
    if (op != Op::Mul && (dateA || dateB) && !(op == Op::Sub && dateA && dateB)) return Variant::FromDate(r);
    return Variant(r);
}

qint64 IntOperand(const Variant& v) {
    CheckOperand(v);
    return IntegerValue(v, varInt64);
}

// Text that reads as a fraction or a Boolean word is not wide; IntResult still widens the result
// if its value needs it.
bool WideOperand(const Variant& v) {
    if (v.IsString()) {
        qint64 i;
        return TryStrToInt64(v.ToString(), i) && !FitsOrdinal(varInteger, i);
    }
    return !Narrow(v.VarType());
}

}  // namespace

// Two texts are joined, so "2" + "3" is "23", while "2" + 3 is 5. Empty joins a text as "", but
// two Empty operands go to the arithmetic and give 0.
Variant operator+(const Variant& a, const Variant& b) {
    const bool textA = a.IsString() || a.IsEmpty(), textB = b.IsString() || b.IsEmpty();
    if (textA && textB && (a.IsString() || b.IsString())) return Variant(a.ToString() + b.ToString());
    return Arith(a, b, Op::Add);
}

Variant operator-(const Variant& a, const Variant& b) { return Arith(a, b, Op::Sub); }

Variant operator*(const Variant& a, const Variant& b) { return Arith(a, b, Op::Mul); }

// The quotient is a Double even for integers and currencies: 7 / 2 gives 3.5. Null is tested
// first, so Null / 0 is Null and does not throw.
Variant operator/(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const double p = ToNum(a).AsDouble(), q = ToNum(b).AsDouble();
    if (q == 0) throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    return Variant(p / q);
}

Variant operator-(const Variant& a) {
    if (a.IsNull()) return Variant::Null();
    const Num x = ToNum(a);
    switch (x.kind) {
    case Num::Int:
        // The lowest 64-bit integer has no positive counterpart, so its negation is returned as a
        // Double; the currency case below throws instead.
        if (x.i == std::numeric_limits<qint64>::min()) return Variant(-double(x.i));
        return IntResult(-x.i, x.wide);
    case Num::Cur:
        if (x.i == std::numeric_limits<qint64>::min()) ThrowOverflow(varCurrency, varCurrency);
        return Variant::FromCurrencyScaled(-x.i);
    case Num::Date: return Variant::FromDate(-x.d);
    default: return Variant(-x.d);
    }
}

// Operands are rounded to integers first, ties to even, so a divisor of 0.5 becomes 0 and throws.
// The quotient is cut toward zero: -7 by 2 gives -3.
Variant VarIntDiv(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const qint64 x = IntOperand(a), y = IntOperand(b);
    if (y == 0) throw EZeroDivide(QStringLiteral("Division by zero"));
    // This one quotient, 2^63, does not fit, and the processor division would be undefined.
    if (x == std::numeric_limits<qint64>::min() && y == -1) ThrowOverflow(varInt64, varInt64);
    return IntResult(x / y, WideOperand(a) || WideOperand(b));
}

Variant VarMod(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const qint64 x = IntOperand(a), y = IntOperand(b);
    if (y == 0) throw EZeroDivide(QStringLiteral("Division by zero"));
    // Any remainder by -1 is 0; answering directly avoids the undefined division of the lowest
    // 64-bit integer by -1.
    if (y == -1) return IntResult(0, WideOperand(a) || WideOperand(b));
    // The remainder takes the sign of the dividend: -7 by 3 gives -1.
    return IntResult(x % y, WideOperand(a) || WideOperand(b));
}

namespace {

enum class Logic { And, Or, Xor };

// Two Booleans give a Boolean; any other pair is combined bit by bit. True is then -1, all bits
// set, so True and 6 gives 6. Null wins even over False.
Variant Logical(const Variant& a, const Variant& b, Logic op) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    if (a.VarType() == varBoolean && b.VarType() == varBoolean) {
        const bool x = a.ToBool(), y = b.ToBool();
        return Variant(op == Logic::And ? (x && y) : op == Logic::Or ? (x || y) : (x != y));
    }
    const qint64 x = IntOperand(a), y = IntOperand(b);
    const qint64 r = op == Logic::And ? (x & y) : op == Logic::Or ? (x | y) : (x ^ y);
    return IntResult(r, WideOperand(a) || WideOperand(b));
}

}  // namespace

Variant VarAnd(const Variant& a, const Variant& b) { return Logical(a, b, Logic::And); }
Variant VarOr(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Or); }
Variant VarXor(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Xor); }

// A Boolean is negated logically, other values bitwise, so 5 gives -6.
Variant VarNot(const Variant& a) {
    if (a.IsNull()) return Variant::Null();
    if (a.VarType() == varBoolean) return Variant(!a.ToBool());
    return IntResult(~IntOperand(a), WideOperand(a));
}

Variant VarShl(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const quint64 x = static_cast<quint64>(IntOperand(a));
    // The mask keeps the count below the width, as a larger shift would be undefined. Narrow
    // values use only five bits of it, so a shift by 33 acts as a shift by 1.
    const int n = static_cast<int>(IntOperand(b) & 63);
    if (WideOperand(a)) return Variant(static_cast<long long>(x << n));
    // Bits pushed out of the low 32 are dropped and the result stays 32-bit: 1 shifted by 31 gives
    // -2147483648.
    return Variant(static_cast<int>(static_cast<quint32>(x) << (n & 31)));
}

Variant VarShr(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const quint64 x = static_cast<quint64>(IntOperand(a));
    const int n = static_cast<int>(IntOperand(b) & 63);
    if (WideOperand(a)) return Variant(static_cast<long long>(x >> n));
    // Cutting to 32 unsigned bits first removes the sign extension, so zeros come in from the
    // left: -1 shifted by 28 gives 15, not -1.
    return Variant(static_cast<int>(static_cast<quint32>(x) >> (n & 31)));
}
