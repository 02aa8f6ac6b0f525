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
// The fewest units a text in a block takes: a character and the NUL after it.
constexpr qsizetype FewestUnitsOfText = 2;

} // namespace

void TTextBlocks::ReturnCounts() noexcept {
    // The reader's own count of the block keeps it alive: the block's count stays above zero.
    if (m_counts > 0) m_block.d_ptr()->ref_.fetchAndSubRelease(std::exchange(m_counts, 0));
}

void TTextBlocks::NewBlock(qsizetype units) {
    QString::DataPointer block(QTypedArrayData<char16_t>::allocate(units));
    ReturnCounts();
    m_block = std::move(block);
    m_free = m_block.data();
    m_end = m_free + units;
    m_counts = int(units / FewestUnitsOfText);
    m_block.d_ptr()->ref_.fetchAndAddRelaxed(m_counts);
}

QString TTextBlocks::Text(const char* utf8, qsizetype size) {
    // Empty text keeps Qt's own empty string.
    if (size == 0 || size > LongestShared) return Utf8Text(utf8, size);
    // A text has no more characters than bytes, and a string ends in a NUL.
    if (m_end - m_free < size + 1)
        NewBlock(m_block.d_ptr() ? std::min(qsizetype(2 * (m_end - m_block.data())), FullBlockUnits)
                                 : FirstBlockUnits);
    char16_t* const start = m_free;
    char16_t* const end = DecodeUtf8Letters(utf8, size, start);
    if (!end) return Utf8Text(utf8, size);
    *end = 0;
    m_free = end + 1;
    // A text of at least one unit and its NUL: the block holds a count for it.
    --m_counts;
    return QString(QString::DataPointer(m_block.d_ptr(), start, end - start));
}
