// Large blocks: aligned to a huge page, counted while in use, and a vector on them keeps its
// items through growth across the size where it moves from the heap to large blocks.

#include <variant/LargeBlocks.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(LargeBlocks, AreAlignedWrittenWholeAndCountedWhileInUse) {
    const std::size_t before = LargeBlockBytesInUse();
    for (const std::size_t bytes : {LargeBlockBytes, LargeBlockBytes + 1, 3 * LargeBlockBytes - 7}) {
        void* block = AllocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % LargeBlockBytes, 0u) << bytes;
        const std::size_t counted = LargeBlockBytesInUse() - before;
        EXPECT_GE(counted, bytes);
        EXPECT_LT(counted, bytes + LargeBlockBytes);
        std::memset(block, 0x5A, bytes);
        EXPECT_EQ(static_cast<unsigned char*>(block)[bytes - 1], 0x5A);
        FreeLargeBlock(block, bytes);
        EXPECT_EQ(LargeBlockBytesInUse(), before) << bytes;
    }
}

TEST(LargeBlocks, VectorsKeepTheirItemsAsTheyOutgrowTheHeap) {
    const std::size_t before = LargeBlockBytesInUse();
    {
        std::vector<std::uint64_t, TLargeAllocator<std::uint64_t>> items;
        constexpr std::uint64_t Count = 3 * LargeBlockBytes / sizeof(std::uint64_t);
        for (std::uint64_t i = 0; i < Count; ++i)
            items.push_back(i * 7919);
        EXPECT_GT(LargeBlockBytesInUse(), before);
        for (std::uint64_t i = 0; i < Count; i += 4093)
            ASSERT_EQ(items[i], i * 7919) << i;
        items.resize(10);
        items.shrink_to_fit();
        EXPECT_EQ(LargeBlockBytesInUse(), before);
        EXPECT_EQ(items.back(), 9u * 7919);
    }
    EXPECT_EQ(LargeBlockBytesInUse(), before);
    // Memory from the heap takes the advice without harm, whole huge pages in it or not.
    std::vector<char> heap(3 * LargeBlockBytes);
    AdviseHugePages(heap.data(), heap.size());
    AdviseHugePages(heap.data() + 1, 100);
    std::memset(heap.data(), 1, heap.size());
    EXPECT_EQ(heap.back(), 1);
}
