#include "variant/TextBlocks.h"

#include "variant/Utf8Codec.h"
#include "variant/Utf8Text.h"

#include <algorithm>

namespace {

// Blocks double from a few texts (a small read stays small) up to a few hundred; one text kept
// after its rows are gone keeps no more than a block alive.
constexpr qsizetype FirstBlockUnits = 512;
constexpr qsizetype FullBlockUnits = 8192;
// Longer texts, rare in rows, take a string of their own.
constexpr qsizetype LongestShared = 256;

} // namespace

QString TTextBlocks::Text(const char* utf8, qsizetype size) {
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
    char16_t* const end = DecodeUtf8Letters(utf8, size, start);
    if (!end) return Utf8Text(utf8, size);
    *end = 0;
    m_free = end + 1;
    m_block.d_ptr()->ref();
    return QString(QString::DataPointer(m_block.d_ptr(), start, end - start));
}
