#pragma once
// Unit words: a list of the words of a text. AddWords splits a text at the given delimiter
// characters and inserts its words at positions 0, 1, 2 ... in their order of appearance (so into
// an empty list they come in text order, into a filled one before the old items); empty words are
// not added. With KeepSeparators, every delimiter that is also one of Separators becomes a
// one-character item of its own, in its place.

#include <QSet>
#include <QString>
#include <QStringList>

class TWords {
public:
    bool KeepSeparators() const noexcept { return m_keepSeparators; }
    void SetKeepSeparators(bool value) { m_keepSeparators = value; }
    // {#13} at creation.
    const QSet<QChar>& Separators() const noexcept { return m_separators; }
    void SetSeparators(const QSet<QChar>& value) { m_separators = value; }

    void AddWords(const QString& s, const QString& delimiters);
    const QStringList& Items() const noexcept { return m_items; }
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    bool m_keepSeparators = false;
    QSet<QChar> m_separators{QChar(u'\r')};
    QStringList m_items;
};
