#pragma once
// The short texts of many values read at once (the rows of a packet or of a query), read into
// shared blocks of string memory. Each text is a string like any other to whoever holds it
// (copies, changes and lifetimes as for any string: Qt's shared count decides when a block goes),
// but a read of many rows allocates one block per few hundred texts rather than one string each,
// a copy or a release of a text touches its block's count, which many texts share and which stays
// in the cache, and the last text of a block to go frees the block. One reader belongs to one
// thread at a time.
//
// The counts of a block's texts are taken for all of them at once, when the block is made, as
// many as the block can hold texts; each text read takes one of them, and those no text took go
// back when the reader moves on to another block or lets go of it. A text read thus changes no
// shared count (an atomic change of one was most of the time of a short text), and the block
// counts its texts as one made apiece would.

#include <QString>
#include <utility>

class TTextBlocks {
public:
    TTextBlocks() = default;
    TTextBlocks(const TTextBlocks&) = delete;
    TTextBlocks& operator=(const TTextBlocks&) = delete;
    // The block moves with its room and its counts: its memory stays where it is.
    TTextBlocks(TTextBlocks&& other) noexcept
        : m_block(std::move(other.m_block)), m_free(std::exchange(other.m_free, nullptr)),
          m_end(std::exchange(other.m_end, nullptr)), m_counts(std::exchange(other.m_counts, 0)) {}
    TTextBlocks& operator=(TTextBlocks&& other) noexcept {
        if (this == &other) return *this;
        Release();
        m_block = std::move(other.m_block);
        m_free = std::exchange(other.m_free, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        m_counts = std::exchange(other.m_counts, 0);
        return *this;
    }
    ~TTextBlocks() { Release(); }

    // The text of `size` UTF-8 bytes, exactly as Utf8Text reads it.
    QString Text(const char* utf8, qsizetype size);
    // Lets go of the block the next texts would go into (the texts read stay as they are).
    void Release() noexcept {
        ReturnCounts();
        m_block = {};
        m_free = m_end = nullptr;
    }

private:
    // Gives back the counts of the block that no text took.
    void ReturnCounts() noexcept;
    // A new block of `units` units, with the counts of as many texts as it can hold.
    void NewBlock(qsizetype units);

    QString::DataPointer m_block; // the block texts are read into, one of its counts
    char16_t* m_free = nullptr;
    char16_t* m_end = nullptr;
    int m_counts = 0; // counts of the block taken for texts not read yet
};
