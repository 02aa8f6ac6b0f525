// Large blocks: aligned to a huge page, counted while in use, and a vector on them keeps its
// items through growth across the size where it moves from the heap to large blocks.

#include <variant/LargeBlocks.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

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

// Blocks given back in pieces smaller than the next block asked for are gathered into it, their
// pages moved with what was written in them, so that a large read after smaller ones faults in no
// fresh page while as much lies kept.
TEST(LargeBlocks, GivenBackInPiecesAreGatheredIntoALargerOne) {
#ifdef LARGE_BLOCKS_ON_HEAP
    GTEST_SKIP() << "built with the address sanitizer, large blocks come from the heap";
#else
    const std::size_t before = LargeBlockBytesInUse();
    // Sizes no other test asks for; the largest asked for is more than any kept block.
    constexpr std::size_t Pieces[] = {5 * LargeBlockBytes, 7 * LargeBlockBytes, 9 * LargeBlockBytes};
    constexpr std::size_t Gathered = 19 * LargeBlockBytes;
    char* blocks[3];
    for (int i = 0; i < 3; ++i) {
        blocks[i] = static_cast<char*>(AllocateLargeBlock(Pieces[i]));
        std::memset(blocks[i], 0x61 + i, Pieces[i]);
    }
    for (int i = 0; i < 3; ++i)
        FreeLargeBlock(blocks[i], Pieces[i]);
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    char* const gathered = static_cast<char*>(AllocateLargeBlock(Gathered));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(gathered) % LargeBlockBytes, 0u);
    EXPECT_EQ(LargeBlockBytesInUse() - before, Gathered);
    // The most recently given back first; a lazily freed page may read as zeros.
    const auto wasWrittenWith = [](char byte, char expected) { return byte == expected || byte == 0; };
    EXPECT_PRED2(wasWrittenWith, gathered[0], 0x63);
    EXPECT_PRED2(wasWrittenWith, gathered[9 * LargeBlockBytes], 0x62);
    EXPECT_PRED2(wasWrittenWith, gathered[16 * LargeBlockBytes], 0x61);
    const long faultsBefore = minorFaults();
    std::memset(gathered, 0x7A, Gathered);
    // Fresh memory faults once per huge page at the least.
    EXPECT_LT(minorFaults() - faultsBefore, long(Gathered / LargeBlockBytes / 2));
    EXPECT_EQ(gathered[Gathered - 1], 0x7A);
    FreeLargeBlock(gathered, Gathered);
    EXPECT_EQ(LargeBlockBytesInUse(), before);
#endif
}
