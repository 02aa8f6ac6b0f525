#pragma once
// UTF-8 bytes read from drivers and packets as strings.

#include <QString>

// The text of `size` UTF-8 bytes, exactly as QString::fromUtf8 makes it (malformed bytes,
// null against empty and all). Short text of ASCII and two-byte letters (Latin, Cyrillic), what
// nearly every value read is, is decoded in one pass into a string of its exact length; the rest
// goes to Qt's decoder.
QString Utf8Text(const char* text, qsizetype size);
