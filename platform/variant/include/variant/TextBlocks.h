#pragma once
// The short texts of a packet's values, read into shared blocks of string memory. Each text is a
// string like any other to whoever holds it (copies, changes and lifetimes as for any string:
// Qt's shared count decides when a block goes), but a read of many rows allocates one block per
// few hundred texts rather than one string each, a copy or a release of a text touches its
// block's count, which many texts share and which stays in the cache, and the last text of a
// block to go frees the block.

#include <QString>

namespace packet {

class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // The text of `size` UTF-8 bytes, exactly as Utf8Text reads it.
    QString Text(const char* utf8, qsizetype size);

private:
    QString::DataPointer m_block; // the block texts are read into, one of its counts
    char16_t* m_free = nullptr;
    char16_t* m_end = nullptr;
};

} // namespace packet
