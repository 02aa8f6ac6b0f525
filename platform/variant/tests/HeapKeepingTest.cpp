// The client programs' heap policy: freed memory kept while reads come, handed back once after an
// interval in which the memory in use stayed as it was; and, with the C library's own actions,
// the pages of a freed read written again without faults until then.

#include <variant/HeapKeeping.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

struct FakeHeap {
    std::size_t inUse = 0;
    std::uint64_t reads = 0;
    int handedBack = 0;
    bool keepTaken = true;

    THeapKeeping Policy() {
        return THeapKeeping({[this] { return keepTaken; },
                             [this] {
                                 ++handedBack;
                                 return true;
                             },
                             [this] { return inUse; }, [this] { return reads; }});
    }
};

constexpr std::size_t MiB = std::size_t(1) << 20;

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

TEST(HeapKeeping, HandsBackOnceAfterEachQuietInterval) {
    struct Step {
        std::size_t inUse; // at the interval's end
        std::uint64_t reads;
        bool handsBack;
    };
    const Step steps[] = {
        {10 * MiB, 5, false},             // a form read its rows
        {10 * MiB + 1000, 5, true},       // quiet: what start-up and the read freed goes back
        {10 * MiB, 5, false},             // still quiet: nothing new to hand back
        {2 * MiB, 5, false},              // the form closed, its rows kept for the next read
        {12 * MiB, 9, false},             // the next form reads into them
        {2 * MiB, 9, false},              // and closes
        {2 * MiB + THeapKeeping::QuietChange, 9, true}, // quiet (a change of QuietChange is none)
        {2 * MiB, 12, false},             // a form opened and closed between two intervals
        {2 * MiB, 12, true},
    };
    FakeHeap heap;
    heap.inUse = 1 * MiB;
    THeapKeeping policy = heap.Policy();
    ASSERT_TRUE(policy.Start());
    int expected = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        heap.inUse = steps[i].inUse;
        heap.reads = steps[i].reads;
        EXPECT_EQ(policy.Tick(), steps[i].handsBack) << "step " << i;
        expected += steps[i].handsBack ? 1 : 0;
        EXPECT_EQ(heap.handedBack, expected) << "step " << i;
    }
}

TEST(HeapKeeping, DoesNothingUntilStartedOrWhenTheLibraryRefuses) {
    FakeHeap heap;
    THeapKeeping idle = heap.Policy();
    EXPECT_FALSE(idle.Tick());
    heap.keepTaken = false;
    THeapKeeping refused = heap.Policy();
    EXPECT_FALSE(refused.Start());
    EXPECT_FALSE(refused.Started());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(refused.Tick());
    EXPECT_EQ(heap.handedBack, 0);
}

// Blocks of the size of a read's text blocks, written, freed, and taken and written again.
TEST(HeapKeeping, FreedReadIsWrittenAgainWithoutFaultsUntilHandedBack) {
    std::uint64_t reads = 0;
    THeapKeeping policy({{}, {}, {}, [&] { return reads; }});
    // The sanitizers' allocator and other C libraries take no such settings.
    if (!policy.Start()) GTEST_SKIP() << "the C library keeps its own heap settings";
    constexpr std::size_t BlockBytes = 16 * 1024;
    constexpr std::size_t Blocks = 2048; // 32 MiB
    constexpr long Pages = long(Blocks * BlockBytes / 4096);
    const auto readAndClose = [&] {
        std::vector<char*> blocks;
        blocks.reserve(Blocks);
        const long before = MinorFaults();
        for (std::size_t i = 0; i < Blocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(BlockBytes)));
            std::memset(blocks.back(), int(i), BlockBytes);
        }
        const long faults = MinorFaults() - before;
        for (char* block : blocks)
            std::free(block);
        ++reads;
        return faults;
    };
    // A million rows' packet: more than the C library would ever take from its heap by itself.
    const auto packet = [] {
        constexpr std::size_t Bytes = 40 << 20;
        const long before = MinorFaults();
        char* bytes = static_cast<char*>(std::malloc(Bytes));
        std::memset(bytes, 0x11, Bytes);
        std::free(bytes);
        return MinorFaults() - before;
    };
    readAndClose();
    packet();
    EXPECT_LT(packet(), long((40 << 20) / 4096 / 8)) << "the second packet was written in fresh pages";
    policy.Tick(); // the interval of the first read
    EXPECT_LT(readAndClose(), Pages / 8) << "the second read wrote fresh pages";
    EXPECT_FALSE(policy.Tick()) << "reads came in the interval: nothing goes back";
    EXPECT_TRUE(policy.Tick());
    EXPECT_GT(readAndClose(), Pages / 2) << "the kept memory did not go back to the system";
#if defined(__GLIBC__)
    // The C library's own limits again for the rest of the process's tests.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_MMAP_MAX, 65536);
#endif
}
