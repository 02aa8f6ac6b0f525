/*
 * Builds a set from every UTF-16 unit between two bounds, inclusive.
 */
#include "corelib/SysCharSet.h"

TSysCharSet TSysCharSet::Range(QChar first, QChar last) {
    QString chars;
    // The 32-bit counter lets the loop end when last is U+FFFF.
    for (char32_t c = first.unicode(); c <= last.unicode(); ++c) chars += QChar(char16_t(c));
    return TSysCharSet(chars);
}
