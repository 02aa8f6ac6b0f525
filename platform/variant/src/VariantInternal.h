#pragma once
// Shared pieces of the variant implementation: the platform's error texts and the numeric
// views of a value that conversions, comparisons and operators build on.

#include "VarArray.h"
#include "variant/Exceptions.h"

#include <cstdint>

namespace varimpl {

[[noreturn]] void ThrowCast(TVarType from, TVarType to);
[[noreturn]] void ThrowOverflow(TVarType from, TVarType to);
[[noreturn]] void ThrowInvalidOp();
[[noreturn]] void ThrowNotArray();
[[noreturn]] void ThrowBadIndex();

inline qint64 IntOf(const Variant& v) { return VarArray::IntOf(v); }
inline double DoubleOf(const Variant& v) { return VarArray::DoubleOf(v); }
inline const QString& TextOf(const Variant& v) { return VarArray::TextOf(v); }

// Integer types other than Boolean (their values sit in the integer slot as they read).
bool IsIntegerType(TVarType type) noexcept;
bool IsReferenceType(TVarType type) noexcept;  // Object, Unknown, Dispatch

// "True"/"False" in any case, around blanks.
bool TextToBool(const QString& text, bool& value);
// The nearest integer, ties to even; EVariantOverflowError outside the 64-bit range.
qint64 RoundHalfEven(double value, TVarType from, TVarType to);
// A currency (scaled by 10000) rounded to an integer, ties to even.
qint64 CurrencyToInteger(qint64 scaled);
// The value as an integer of the target type's conversion (range checked by the caller).
qint64 IntegerValue(const Variant& v, TVarType to);
double DoubleValue(const Variant& v, TVarType to);
// Does the integer fit the ordinal type `type`?
bool FitsOrdinal(TVarType type, qint64 value) noexcept;

}  // namespace varimpl
