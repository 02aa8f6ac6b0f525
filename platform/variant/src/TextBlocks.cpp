#include "variant/TextBlocks.h"

#include "variant/Utf8Codec.h"
#include "variant/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <type_traits>

#if VORNA_TEXT_BLOCKS

// What the block path takes Qt's string data to be, as checked on Qt 6.4: a pointer to the
// shared header with its count, a pointer to the characters and a size; a header that
// allocate() gives with room for that many characters and a count that ref() raises; a string
// made from a header, a start inside its room and a length.
static_assert(std::is_same_v<QString::DataPointer, QArrayDataPointer<char16_t>>);
static_assert(sizeof(QString::DataPointer) == 2 * sizeof(void*) + sizeof(qsizetype));
static_assert(std::is_same_v<decltype(QString::DataPointer().d_ptr()), QTypedArrayData<char16_t>*>);
static_assert(std::is_same_v<decltype(QTypedArrayData<char16_t>::allocate(qsizetype())),
                             std::pair<QTypedArrayData<char16_t>*, char16_t*>>);
static_assert(
    std::is_constructible_v<QString::DataPointer, std::pair<QTypedArrayData<char16_t>*, char16_t*>>);
static_assert(std::is_same_v<decltype(std::declval<QArrayData&>().ref()), bool>);
static_assert(
    std::is_constructible_v<QString::DataPointer, QTypedArrayData<char16_t>*, char16_t*, qsizetype>);
static_assert(std::is_constructible_v<QString, QString::DataPointer&&>);
static_assert(std::is_same_v<decltype(QArrayData::ref_), QBasicAtomicInt>);
// What ~QString does with the last count of its data, which TTextRelease does for many at once.
static_assert(std::is_same_v<decltype(&QTypedArrayData<char16_t>::deallocate), void (*)(QArrayData*) noexcept>);
static_assert(std::is_trivially_destructible_v<char16_t>);

namespace {

// Blocks double from a few texts (a small read stays small) up to a few hundred; one text kept
// after its rows are gone keeps no more than a block alive.
constexpr qsizetype FirstBlockUnits = 512;
constexpr qsizetype FullBlockUnits = 8192;
// Longer texts, rare in rows, take a string of their own.
constexpr qsizetype LongestShared = 256;

std::atomic<std::uint64_t> BlocksMade{0};

} // namespace

void TTextBlocks::NewBlock(qsizetype units) {
    QString::DataPointer block(QTypedArrayData<char16_t>::allocate(units));
    // Qt gives no memory as a null block, which is told as the rest of the read tells it.
    if (!block.data()) throw std::bad_alloc();
    ReturnSpareCounts();
    m_block = std::move(block);
    m_free = m_block.data();
    m_end = m_free + units;
    // A text takes at least one unit and its NUL.
    m_spareCounts = int(units / 2);
    m_block.d_ptr()->ref_.fetchAndAddOrdered(m_spareCounts);
    BlocksMade.fetch_add(1, std::memory_order_relaxed);
}

void TTextBlocks::ReturnSpareCounts() noexcept {
    // The block's own count, which m_block holds, stays: the block cannot go here.
    if (m_spareCounts > 0) m_block.d_ptr()->ref_.fetchAndSubOrdered(m_spareCounts);
    m_spareCounts = 0;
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
    if (m_spareCounts > 0)
        --m_spareCounts;
    else
        m_block.d_ptr()->ref();
    return QString(QString::DataPointer(m_block.d_ptr(), start, end - start));
}

std::uint64_t TextBlocksMade() noexcept {
    return BlocksMade.load(std::memory_order_relaxed);
}

void TTextRelease::Flush() noexcept {
    // As ~QString does for each, once for all: a string without data holds no count.
    if (m_block && m_block->ref_.fetchAndSubOrdered(m_counts) == m_counts)
        QTypedArrayData<char16_t>::deallocate(m_block);
    m_block = nullptr;
    m_counts = 0;
}

#else

QString TTextBlocks::Text(const char* utf8, qsizetype size) {
    return Utf8Text(utf8, size);
}

std::uint64_t TextBlocksMade() noexcept {
    return 0;
}

#endif
