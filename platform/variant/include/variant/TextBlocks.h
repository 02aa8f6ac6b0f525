#pragma once
// The short texts of many values read at once (the rows of a packet or of a query), read into
// shared blocks of string memory. Each text is a string like any other to whoever holds it
// (copies, changes and lifetimes as for any string: Qt's shared count decides when a block goes),
// but a read of many rows allocates one block per few hundred texts rather than one string each,
// a copy or a release of a text touches its block's count, which many texts share and which stays
// in the cache, and the last text of a block to go frees the block. One reader belongs to one
// thread at a time.
//
// The blocks are Qt's own string data (QString::DataPointer), shared out by hand, which is not
// Qt's public API and may change with any release. So they are used only with the Qt version they
// were checked against (VORNA_TEXT_BLOCKS below); with any other Qt, and in the build of the plain
// paths, each text is a string of its own, as Utf8Text makes it. The block path's own static
// checks stop the build where the Qt it was chosen for differs from what it was checked on.

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <utility>

// The Qt whose string data the blocks were checked against: 6.4.
#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0) &&                     \
    !defined(VORNA_PLAIN_PATHS)
#define VORNA_TEXT_BLOCKS 1
#else
#define VORNA_TEXT_BLOCKS 0
#endif

class TTextBlocks {
public:
    TTextBlocks() = default;
    TTextBlocks(const TTextBlocks&) = delete;
    TTextBlocks& operator=(const TTextBlocks&) = delete;
#if VORNA_TEXT_BLOCKS
    ~TTextBlocks() { ReturnSpareCounts(); }
    // The block moves with its room: its memory stays where it is.
    TTextBlocks(TTextBlocks&& other) noexcept
        : m_block(std::move(other.m_block)), m_free(std::exchange(other.m_free, nullptr)),
          m_end(std::exchange(other.m_end, nullptr)), m_spareCounts(std::exchange(other.m_spareCounts, 0)) {}
    TTextBlocks& operator=(TTextBlocks&& other) noexcept {
        if (this == &other) return *this;
        ReturnSpareCounts();
        m_block = std::move(other.m_block);
        m_free = std::exchange(other.m_free, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        m_spareCounts = std::exchange(other.m_spareCounts, 0);
        return *this;
    }
#else
    TTextBlocks(TTextBlocks&&) noexcept = default;
    TTextBlocks& operator=(TTextBlocks&&) noexcept = default;
#endif

    // The text of `size` UTF-8 bytes, exactly as Utf8Text reads it.
    QString Text(const char* utf8, qsizetype size);
    // Lets go of the block the next texts would go into (the texts read stay as they are).
    void Release() noexcept {
#if VORNA_TEXT_BLOCKS
        ReturnSpareCounts();
        m_block = {};
        m_free = m_end = nullptr;
#endif
    }

#if VORNA_TEXT_BLOCKS
private:
    // A new block of string memory, counted (TextBlocksMade).
    void NewBlock(qsizetype units);
    // Gives back the counts of the block taken for texts it did not get.
    void ReturnSpareCounts() noexcept;
    QString::DataPointer m_block; // the block texts are read into, one of its counts
    char16_t* m_free = nullptr;
    char16_t* m_end = nullptr;
    // Counts of the block taken with it, one for each text it may still get: a text then takes
    // one of them rather than an atomic count of its own, which was most of a short text's read.
    int m_spareCounts = 0;
#endif
};

// Ends many strings at once, as a store of rows ends its texts when it goes: the strings of one
// block that come one after another give back their counts together, with one atomic operation
// rather than one each; the last count of a block frees it, as the last string's end would. With
// strings of their own (other Qt versions, the plain paths) each string simply ends.
class TTextRelease {
public:
    TTextRelease() = default;
    TTextRelease(const TTextRelease&) = delete;
    TTextRelease& operator=(const TTextRelease&) = delete;
    ~TTextRelease() { Flush(); }

    // Ends the string at `text` as its destructor would: its memory is then raw, the caller's.
    void End(QString& text) noexcept {
#if VORNA_TEXT_BLOCKS
        QArrayData* const block = text.data_ptr().d_ptr();
        if (block != m_block) {
            Flush();
            m_block = block;
        }
        ++m_counts;
#else
        text.~QString();
#endif
    }
    // Gives back the counts gathered so far.
    void Flush() noexcept
#if VORNA_TEXT_BLOCKS
        ;
#else
    {
    }
#endif

#if VORNA_TEXT_BLOCKS
private:
    QArrayData* m_block = nullptr; // the block of the strings ended last, not yet given back
    int m_counts = 0;              // how many of them
#endif
};

// The blocks of texts the readers of the process have made so far (none where texts are strings
// of their own): a count that grows while reads come, which the heap policy of a program watches
// (HeapKeeping.h).
std::uint64_t TextBlocksMade() noexcept;
