#pragma once
// Numbers in the forms engines send them in, read from a driver's bytes without the general
// reader's trimming and checks: each reader is false for any other text. A text ends where
// its end says: after its size, or at the NUL that ends each text libpq hands out.

#include "TextScan.h"

#include <QtGlobal>

#include <cmath>

// The end of a text of a known size.
struct TSizedEnd {
    const char* end;
    static constexpr bool kDigitsStopThere = false;
    bool operator()(const char* p) const { return p == end; }
};

// The NUL that ends a text: no digit is a NUL, so a run of digits stops there without a look
// for the end at each of them.
struct TNulEnd {
    static constexpr bool kDigitsStopThere = true;
    bool operator()(const char* p) const { return *p == '\0'; }
};

// The value of the digit at `p`, -1 at a byte that is not one or at the end of the text.
template <class AtEnd> int DigitAt(const char* p, AtEnd atEnd) {
    return AtEnd::kDigitsStopThere || !atEnd(p) ? DigitOf(*p) : -1;
}

// "-?[0-9]{1,18}", the form engines send whole numbers in: 18 digits always fit, so no digit
// needs an overflow check.
template <class AtEnd>
bool ReadPlainWholeNumber(const char* s, AtEnd atEnd, qint64& value) {
    constexpr int kSafeDigits = 18;
    const bool negative = !atEnd(s) && *s == '-';
    const char* const digits = s + negative;
    const char* p = digits;
    quint64 magnitude = 0;
    for (int digit; (digit = DigitAt(p, atEnd)) >= 0; ++p)
        magnitude = magnitude * 10 + unsigned(digit);
    if (!atEnd(p) || p == digits || p - digits > kSafeDigits) return false;
    value = negative ? -qint64(magnitude) : qint64(magnitude);
    return true;
}

// "-?[0-9]{1,14}(.[0-9]{1,4})?", the form engines send a numeric column of at most 4 decimals
// in, as value * 10000: 14 whole digits always fit. ParseScaled reads any other text to the same
// value when it can.
template <class AtEnd>
bool ReadPlainDecimal(const char* s, AtEnd atEnd, qint64& scaled) {
    constexpr int kSafeDigits = 14;
    constexpr int kDecimals = 4;
    static constexpr quint64 kScale[kDecimals + 1] = {10000, 1000, 100, 10, 1};
    const bool negative = !atEnd(s) && *s == '-';
    const char* const digits = s + negative;
    const char* p = digits;
    quint64 whole = 0;
    for (int digit; (digit = DigitAt(p, atEnd)) >= 0; ++p)
        whole = whole * 10 + unsigned(digit);
    if (p == digits || p - digits > kSafeDigits) return false;
    quint64 frac = 0;
    int decimals = 0;
    if (!atEnd(p)) {
        if (*p != '.') return false;
        ++p;
        for (int digit; decimals < kDecimals && (digit = DigitAt(p, atEnd)) >= 0; ++p, ++decimals)
            frac = frac * 10 + unsigned(digit);
        if (decimals == 0 || !atEnd(p)) return false;
    }
    const quint64 magnitude = whole * 10000 + frac * kScale[decimals];
    scaled = negative ? -qint64(magnitude) : qint64(magnitude);
    return true;
}

// A double as a currency's value * 10000, rounded half to even as Variant::FromCurrency rounds
// it (with the default rounding, the only one the platform runs in), for |value| below
// 922337203685477: inline, where FromCurrency is a call into the variant library and on into the
// C library's rounding, for every value of a number column a read makes one of.
inline qint64 CurrencyScaledOf(double value) {
    const double scaled = value * 10000.0;
    // From 2^52 on every double is whole; below it, adding 2^52 leaves the ones as its last
    // place, to which the sum is rounded half to even.
    constexpr double kWholeFrom = 4503599627370496.0;
    const double magnitude = std::fabs(scaled);
    if (!(magnitude < kWholeFrom)) return qint64(scaled);
    return qint64(std::copysign((magnitude + kWholeFrom) - kWholeFrom, scaled));
}
