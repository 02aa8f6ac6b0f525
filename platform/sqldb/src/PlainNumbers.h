#pragma once
// Numbers in the forms engines send them in, read from a driver's bytes without the general
// reader's trimming and checks: each reader is false for any other text.

#include "TextScan.h"

#include <QtGlobal>

// "-?[0-9]{1,18}", the form engines send whole numbers in: 18 digits always fit, so no digit
// needs an overflow check. False for any other text.
inline bool ReadPlainWholeNumber(const char* s, int size, qint64& value) {
    const int start = size > 0 && s[0] == '-' ? 1 : 0;
    constexpr int kSafeDigits = 18;
    if (size - start < 1 || size - start > kSafeDigits) return false;
    quint64 magnitude = 0;
    for (int i = start; i < size; ++i) {
        const int digit = DigitOf(s[i]);
        if (digit < 0) return false;
        magnitude = magnitude * 10 + unsigned(digit);
    }
    value = start ? -qint64(magnitude) : qint64(magnitude);
    return true;
}

// "-?[0-9]{1,14}(.[0-9]{1,4})?", the form engines send a numeric column of at most 4 decimals
// in, as value * 10000: 14 whole digits always fit. False for any other text, which ParseScaled
// reads to the same value when it can.
inline bool ReadPlainDecimal(const char* s, int size, qint64& scaled) {
    constexpr int kSafeDigits = 14;
    constexpr int kDecimals = 4;
    static constexpr quint64 kScale[kDecimals + 1] = {10000, 1000, 100, 10, 1};
    const int start = size > 0 && s[0] == '-' ? 1 : 0;
    int i = start;
    quint64 whole = 0;
    for (int digit; i < size && (digit = DigitOf(s[i])) >= 0; ++i) whole = whole * 10 + unsigned(digit);
    if (i == start || i - start > kSafeDigits) return false;
    quint64 frac = 0;
    int decimals = 0;
    if (i < size) {
        if (s[i] != '.') return false;
        for (++i; i < size; ++i, ++decimals) {
            const int digit = DigitOf(s[i]);
            if (digit < 0 || decimals == kDecimals) return false;
            frac = frac * 10 + unsigned(digit);
        }
        if (decimals == 0) return false;
    }
    const quint64 magnitude = whole * 10000 + frac * kScale[decimals];
    scaled = start ? -qint64(magnitude) : qint64(magnitude);
    return true;
}
