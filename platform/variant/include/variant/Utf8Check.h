#pragma once
// Whether UTF-8 bytes from outside can be passed on as they are.

#include <QtGlobal>

// Whether `size` bytes are well-formed UTF-8 (no malformed, cut, overlong or surrogate sequences,
// nothing past U+10FFFF) that does not open with a byte-order mark, which QString::fromUtf8
// drops. Exactly then encoding the string QString::fromUtf8 makes of them gives the same bytes
// back, so a writer may copy them rather than decode and encode them. Runs of ASCII and two-byte
// letters are checked sixteen bytes at a time.
bool IsPlainUtf8(const char* text, qsizetype size);
