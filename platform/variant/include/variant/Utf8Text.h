#pragma once
// UTF-8 bytes read from drivers and packets as strings.

#include <QString>

// The text of `size` UTF-8 bytes, exactly as QString::fromUtf8 makes it (malformed bytes,
// null against empty and all). Short text of ASCII and two-byte letters (Latin, Cyrillic), what
// nearly every value read is, is decoded in one pass into a string of its exact length; the rest
// goes to Qt's decoder.
QString Utf8Text(const char* text, qsizetype size);

// The ASCII and two-byte letters of `size` UTF-8 bytes as UTF-16 at `out`, which has room for
// `size` units: the end of the text's units, or nullptr at any other byte (three- and four-byte
// characters, malformed bytes), where what was written is to be dropped and the text left to
// Utf8Text. The room past the end may be written to as well.
char16_t* DecodeUtf8Letters(const char* text, qsizetype size, char16_t* out);
