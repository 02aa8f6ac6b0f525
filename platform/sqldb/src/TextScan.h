#pragma once
// Character helpers for the readers of numbers and date-times, which take 16-bit text and a
// driver's UTF-8 bytes alike. In bytes only ASCII counts as a digit, a space or a sign, so a
// text read in full from bytes was ASCII, which reads the same in either form; any other byte
// makes the reading fail, and the caller then takes the text's general way.

#include <QChar>
#include <string_view>

template <class Char>
using TextOf = std::basic_string_view<Char>;

// The value of a decimal digit, -1 for any other character; ASCII digits without a table look-up.
inline int DigitOf(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    const QChar q(c);
    return q.isDigit() ? q.digitValue() : -1;
}
inline int DigitOf(char c) {
    // Below '0' wraps round to a large number: one comparison, and the digit is already made.
    const unsigned digit = unsigned(static_cast<unsigned char>(c)) - unsigned('0');
    return digit <= 9 ? int(digit) : -1;
}

inline bool IsSpace(char16_t c) { return QChar::isSpace(c); }
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Without the white space at either end, as QStringView::trimmed takes it.
template <class Char>
TextOf<Char> Trimmed(TextOf<Char> s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

inline TextOf<char16_t> TextOfView(QStringView s) { return {s.utf16(), size_t(s.size())}; }
