// The server's heap policy as the sessions come and go: the allocator is told to hand memory
// back only when a crowd leaves, never while one client replaces another, and to keep it again
// after a quiet interval. The allocator's actions are counted, not performed.

#include "HeapReturn.h"

#include <gtest/gtest.h>

namespace {

struct TCountedActions {
    int kept = 0;
    int handedBack = 0;
    THeapReturn::TActions Actions() {
        return {[this] { return ++kept, true; }, [this] { return ++handedBack, true; }};
    }
};

void Come(THeapReturn& policy, int& sessions, int count) {
    for (int i = 0; i < count; ++i)
        policy.SessionCame(++sessions);
}
void Leave(THeapReturn& policy, int& sessions, int count) {
    for (int i = 0; i < count; ++i)
        policy.SessionLeft(--sessions);
}

} // namespace

TEST(HeapReturn, ACrowdLeavingHandsMemoryBackUntilAQuietInterval) {
    TCountedActions allocator;
    THeapReturn policy(allocator.Actions());
    ASSERT_TRUE(policy.Start());
    EXPECT_EQ(allocator.kept, 1);
    int sessions = 0;
    Come(policy, sessions, 100);

    // Clients replacing one another at a steady count: freed memory stays kept.
    for (int round = 0; round < 50; ++round) {
        Leave(policy, sessions, 1);
        Come(policy, sessions, 1);
        policy.Tick();
    }
    EXPECT_EQ(allocator.handedBack, 0);
    EXPECT_FALSE(policy.HandingBack());

    // The crowd leaves over several intervals: handed back once it is down to three quarters,
    // then once more at each interval in which sessions left.
    Leave(policy, sessions, 24);
    EXPECT_EQ(allocator.handedBack, 0);
    Leave(policy, sessions, 1);
    EXPECT_TRUE(policy.HandingBack());
    EXPECT_EQ(allocator.handedBack, 1);
    Leave(policy, sessions, 40);
    EXPECT_EQ(allocator.handedBack, 1) << "the leaving sessions' frees trim; no call each";
    EXPECT_TRUE(policy.Tick());
    Leave(policy, sessions, 35);
    EXPECT_TRUE(policy.Tick());
    EXPECT_EQ(allocator.handedBack, 3);

    // A quiet interval: what was freed after the last sessions went (their threads ending) is
    // handed back once more, keeping resumes, and the next crowd is measured from the sessions now.
    EXPECT_FALSE(policy.Tick());
    EXPECT_FALSE(policy.HandingBack());
    EXPECT_EQ(allocator.handedBack, 4);
    EXPECT_EQ(allocator.kept, 2);
    EXPECT_FALSE(policy.Tick());
    EXPECT_EQ(allocator.handedBack, 4) << "nothing more while keeping";
    Come(policy, sessions, 4);
    Leave(policy, sessions, 1);
    EXPECT_TRUE(policy.HandingBack()) << "the last of four leaving is a quarter of them";
}

TEST(HeapReturn, NothingHappensUnlessStarted) {
    TCountedActions allocator;
    THeapReturn policy(allocator.Actions());
    int sessions = 0;
    Come(policy, sessions, 10);
    Leave(policy, sessions, 10);
    EXPECT_FALSE(policy.Tick());
    EXPECT_EQ(allocator.kept + allocator.handedBack, 0);

    THeapReturn refused({[] { return false; }, [] { return true; }});
    EXPECT_FALSE(refused.Start());
    EXPECT_FALSE(refused.Started());
}
