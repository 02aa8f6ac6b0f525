// When a client program's heap gives back what it keeps: handed back once after an interval in
// which the memory in use stayed as it was. (What the console keeps, and that it is written again
// without faults until then, its own heap test shows.)

#include <variant/HeapKeeping.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct FakeHeap {
    std::size_t inUse = 0;
    std::uint64_t reads = 0;
    int handedBack = 0;

    THeapKeeping Policy() {
        return THeapKeeping({[this] {
                                 ++handedBack;
                                 return true;
                             },
                             [this] { return inUse; }, [this] { return reads; }});
    }
};

constexpr std::size_t MiB = std::size_t(1) << 20;

} // namespace

TEST(HeapKeeping, HandsBackOnceAfterEachQuietInterval) {
    struct Step {
        std::size_t inUse; // at the interval's end
        std::uint64_t reads;
        bool handsBack;
    };
    const Step steps[] = {
        {10 * MiB, 5, false},                           // a form read its rows
        {10 * MiB + 1000, 5, true},                     // quiet: what start-up and the read freed goes back
        {10 * MiB, 5, false},                           // still quiet: nothing new to hand back
        {2 * MiB, 5, false},                            // the form closed, its rows kept for the next read
        {12 * MiB, 9, false},                           // the next form reads into them
        {2 * MiB, 9, false},                            // and closes
        {2 * MiB + THeapKeeping::QuietChange, 9, true}, // quiet (a change of QuietChange is none)
        {2 * MiB, 12, false},                           // a form opened and closed between two intervals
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

TEST(HeapKeeping, DoesNothingUntilStarted) {
    FakeHeap heap;
    THeapKeeping idle = heap.Policy();
    for (int i = 0; i < 3; ++i) {
        heap.inUse = std::size_t(i) * 10 * MiB;
        EXPECT_FALSE(idle.Tick());
    }
    EXPECT_EQ(heap.handedBack, 0);
}
