#pragma once
// A set of characters, as the platform's character sets are used by the text utilities: the
// characters of a text, ranges of characters, and unions of both.

#include <QString>

class TSysCharSet {
public:
    TSysCharSet() = default;
    TSysCharSet(const QString& chars) : m_chars(chars) {}
    TSysCharSet(const char16_t* chars) : m_chars(QString::fromUtf16(chars)) {}
    TSysCharSet(QChar c) : m_chars(c) {}
    // Every character from `first` to `last`.
    static TSysCharSet Range(QChar first, QChar last);

    TSysCharSet operator+(const TSysCharSet& other) const { return TSysCharSet(m_chars + other.m_chars); }
    bool Contains(QChar c) const { return m_chars.contains(c); }
    bool IsEmpty() const { return m_chars.isEmpty(); }

private:
    QString m_chars;
};
