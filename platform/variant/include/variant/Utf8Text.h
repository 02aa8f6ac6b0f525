#pragma once
// UTF-8 bytes read from drivers and packets as strings.

#include <QString>

// The text of `size` UTF-8 bytes, exactly as QString::fromUtf8 makes it (malformed bytes,
// null against empty and all). Short text of ASCII and two-byte letters (Latin, Cyrillic), what
// nearly every value read is, is decoded in one pass into a string of its exact length; the rest
// goes to Qt's decoder.
QString Utf8Text(const char* text, qsizetype size);

// The last string a reader of texts (one per column) handed out, kept so that the next text is
// decoded into its memory, without an allocation, when its caller has dropped it by then and it
// has room. A string handed out never changes afterwards: one still held elsewhere is left to its
// holders, and the next text gets a string of its own, which is kept instead. A caller that keeps
// every text pays for this with the count of one more holder; a reader that keeps every text
// makes its strings with Utf8Text. Only Qt's public string API is used: the kept string is written
// only while it is detached. One reader belongs to one thread at a time.
class TKeptText {
public:
    // Utf8Text(text, size), made in the kept string where it can be.
    QString Read(const char* text, qsizetype size);
    // Frees the kept string (a holder's copy stays).
    void Drop() { m_kept = QString(); }

private:
    QString m_kept;
};
