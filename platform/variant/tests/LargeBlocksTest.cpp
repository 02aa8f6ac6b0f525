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

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_BLOCKS_ON_HEAP 1
#endif
#endif
#if !defined(LARGE_BLOCKS_ON_HEAP) && defined(__SANITIZE_ADDRESS__)
#define LARGE_BLOCKS_ON_HEAP 1
#endif

// A block given back is what the next blocks are cut from, its bytes as they were written (a
// lazily freed one may read as zeros instead), so that a new dataset's read faults in no fresh page.
TEST(LargeBlocks, GivenBackAreCutIntoTheNextOnes) {
#ifdef LARGE_BLOCKS_ON_HEAP
    GTEST_SKIP() << "built with the address sanitizer, large blocks come from the heap";
#else
    const std::size_t before = LargeBlockBytesInUse();
    // Sizes no other test asks for, more than is kept as it is (the rest is lazily freed).
    constexpr std::size_t Whole = 41 * LargeBlockBytes;
    constexpr std::size_t Front = 17 * LargeBlockBytes;
    char* const whole = static_cast<char*>(AllocateLargeBlock(Whole));
    std::memset(whole, 0x33, Whole);
    FreeLargeBlock(whole, Whole);
    char* const front = static_cast<char*>(AllocateLargeBlock(Front));
    char* const rest = static_cast<char*>(AllocateLargeBlock(Whole - Front));
    EXPECT_EQ(front, whole);
    EXPECT_EQ(rest, whole + Front);
    EXPECT_EQ(LargeBlockBytesInUse() - before, Whole);
    std::memset(front, 0x44, Front);
    std::memset(rest, 0x55, Whole - Front);
    EXPECT_EQ(front[Front - 1], 0x44);
    EXPECT_EQ(rest[0], 0x55);
    FreeLargeBlock(front, Front);
    FreeLargeBlock(rest, Whole - Front);
    EXPECT_EQ(LargeBlockBytesInUse(), before);
#endif
}
