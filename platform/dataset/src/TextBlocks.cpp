#include "TextBlocks.h"

#include <variant/Utf8Text.h>

#include <algorithm>

namespace packet {

namespace {

// Blocks double from a few texts (a small read stays small) up to a few hundred; one text kept
// after its rows are gone keeps no more than a block alive.
constexpr qsizetype FirstBlockUnits = 512;
constexpr qsizetype FullBlockUnits = 8192;
// Longer texts, rare in rows, take a string of their own.
constexpr qsizetype LongestShared = 256;

// ASCII and two-byte characters (Latin and Cyrillic letters, what nearly every value is) as
// UTF-16 at `out`: the end of what was written, nullptr at any other byte.
char16_t* DecodeShort(const uchar* bytes, qsizetype size, char16_t* out) {
    const uchar* const end = bytes + size;
    while (bytes != end) {
        const uchar lead = *bytes++;
        if (lead < 0x80) {
            *out++ = lead;
            continue;
        }
        // C0 and C1 would spell ASCII the long way, which is malformed.
        if (lead < 0xC2 || lead > 0xDF || bytes == end || (*bytes & 0xC0) != 0x80) return nullptr;
        *out++ = char16_t((lead & 0x1F) << 6 | (*bytes++ & 0x3F));
    }
    return out;
}

} // namespace

QString TextBlocks::Text(const char* utf8, qsizetype size) {
    // Empty text keeps Qt's own empty string.
    if (size == 0 || size > LongestShared) return Utf8Text(utf8, size);
    // A text has no more characters than bytes, and a string ends in a NUL.
    if (m_end - m_free < size + 1) {
        const qsizetype units = m_block.d_ptr()
                                    ? std::min(qsizetype(2 * (m_end - m_block.data())), FullBlockUnits)
                                    : FirstBlockUnits;
        m_block = QString::DataPointer(QTypedArrayData<char16_t>::allocate(units));
        m_free = m_block.data();
        m_end = m_free + units;
    }
    char16_t* const start = m_free;
    char16_t* const end = DecodeShort(reinterpret_cast<const uchar*>(utf8), size, start);
    if (!end) return Utf8Text(utf8, size);
    *end = 0;
    m_free = end + 1;
    m_block.d_ptr()->ref();
    return QString(QString::DataPointer(m_block.d_ptr(), start, end - start));
}

} // namespace packet
