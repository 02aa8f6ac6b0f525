#pragma once
// Character helpers for the readers of numbers and date-times. They take 16-bit text as it
// stands and 8-bit text only when it is ASCII (driver bytes are checked by the caller), where
// the two read alike: a driver's value then needs no string of its own.

#include <QChar>
#include <string_view>
#include <type_traits>

template <class Char>
using TextOf = std::basic_string_view<Char>;

// The value of a decimal digit, -1 for any other character; ASCII digits without a table look-up.
inline int DigitOf(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    const QChar q(c);
    return q.isDigit() ? q.digitValue() : -1;
}
inline int DigitOf(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Without the white space at either end, as QStringView::trimmed takes it.
template <class Char>
TextOf<Char> Trimmed(TextOf<Char> s) {
    auto space = [](Char c) { return QChar::isSpace(char32_t(std::make_unsigned_t<Char>(c))); };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

inline TextOf<char16_t> TextOfView(QStringView s) { return {s.utf16(), size_t(s.size())}; }
