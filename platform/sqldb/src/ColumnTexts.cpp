#include "ColumnTexts.h"

#include "TextScan.h"

#include <string_view>

namespace {

// "-?[0-9]{1,18}", the form engines send whole numbers in: 18 digits always fit, so no digit
// needs an overflow check. False for any other text.
bool ReadPlainWholeNumber(const char* s, int size, qint64& value) {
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
bool ReadPlainDecimal(const char* s, int size, qint64& scaled) {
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

}  // namespace

void TColumnTexts::Choose(const std::vector<TSqlColumn>& columns) {
    m_columns.clear();
    m_columns.reserve(columns.size());
    for (const TSqlColumn& c : columns) m_columns.push_back({TextReadOf(c.DataType), c.DataType, TLastDay()});
}

Variant TColumnTexts::ReadTyped(const TColumn& column, const char* text, int size) {
    switch (column.read) {
    case TTextRead::WholeNumber: {
        qint64 v;
        if (ReadPlainWholeNumber(text, size, v)) return WholeNumberValue(column.type, v);
        break;
    }
    case TTextRead::Decimal: {
        qint64 scaled;
        if (ReadPlainDecimal(text, size, scaled)) return Variant::FromCurrencyScaled(scaled);
        break;
    }
    case TTextRead::DateTime: {
        double dateTime;
        if (AsciiTextToDateTime(std::string_view(text, size_t(size)), dateTime, column.lastDay))
            return DateTimeValue(column.type, dateTime);
        break;
    }
    case TTextRead::String:
    case TTextRead::Bytes:
    case TTextRead::Typed: break;
    }
    return Utf8TextToValue(column.type, text, size);
}
