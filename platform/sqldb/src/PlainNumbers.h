#pragma once
// Numbers in the forms engines send them in, read from a driver's bytes without the general
// reader's trimming and checks: each reader is false for any other text. A text ends where
// `atEnd` says: after its size, or at the NUL that ends each text libpq hands out.

#include "TextScan.h"

#include <QtGlobal>

// "-?[0-9]{1,18}", the form engines send whole numbers in: 18 digits always fit, so no digit
// needs an overflow check.
template <class AtEnd>
bool ReadPlainWholeNumber(const char* s, AtEnd atEnd, qint64& value) {
    constexpr int kSafeDigits = 18;
    const bool negative = !atEnd(s) && *s == '-';
    const char* const digits = s + negative;
    const char* p = digits;
    quint64 magnitude = 0;
    for (int digit; !atEnd(p) && (digit = DigitOf(*p)) >= 0; ++p) magnitude = magnitude * 10 + unsigned(digit);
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
    for (int digit; !atEnd(p) && (digit = DigitOf(*p)) >= 0; ++p) whole = whole * 10 + unsigned(digit);
    if (p == digits || p - digits > kSafeDigits) return false;
    quint64 frac = 0;
    int decimals = 0;
    if (!atEnd(p)) {
        if (*p != '.') return false;
        for (++p; !atEnd(p); ++p, ++decimals) {
            const int digit = DigitOf(*p);
            if (digit < 0 || decimals == kDecimals) return false;
            frac = frac * 10 + unsigned(digit);
        }
        if (decimals == 0) return false;
    }
    const quint64 magnitude = whole * 10000 + frac * kScale[decimals];
    scaled = negative ? -qint64(magnitude) : qint64(magnitude);
    return true;
}
