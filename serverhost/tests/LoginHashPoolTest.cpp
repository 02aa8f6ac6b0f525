// The hashing pool of logins under a flood: first-time checks never take the last thread, so a
// returning user's check runs while theirs are still hashing, and the checks of addresses with
// failures leave one of theirs to addresses in good standing.

#include "LoginHashPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using TStanding = TLoginHashPool::TStanding;

TEST(LoginHashPool, AReturningCheckRunsWhileTheFloodHoldsTheOtherThreads) {
    TLoginHashPool pool(4);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> floodRunning{0};
    std::mutex lock;
    std::vector<QString> ran;
    const auto record = [&](const QString& what) {
        std::lock_guard guard(lock);
        ran.push_back(what);
    };
    const auto hold = [&](const QString& peer, TStanding standing, const char* what) {
        return std::thread([&, peer, standing, what] {
            pool.Run(peer, standing, [&] {
                record(QString::fromLatin1(what));
                ++floodRunning;
                opened.wait();
            });
        });
    };

    // Two suspects run, a third waits: one first-time thread is left to good standing.
    std::vector<std::thread> flood;
    flood.push_back(hold(QStringLiteral("10.0.0.1"), TStanding::Suspect, "suspect"));
    flood.push_back(hold(QStringLiteral("10.0.0.2"), TStanding::Suspect, "suspect"));
    flood.push_back(hold(QStringLiteral("10.0.0.3"), TStanding::Suspect, "suspect"));
    flood.push_back(hold(QStringLiteral("10.0.0.4"), TStanding::FirstTime, "first"));
    while (floodRunning < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // More first-time checks wait: the last thread is not theirs.
    flood.push_back(hold(QStringLiteral("10.0.0.5"), TStanding::FirstTime, "first"));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), QStringLiteral("suspect")), 2);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), QStringLiteral("first")), 1);
    }

    auto honest = std::async(std::launch::async, [&] {
        pool.Run(QStringLiteral("10.0.1.1"), TStanding::Returning,
                 [&] { record(QStringLiteral("returning")); });
    });
    // The wait is only a guard against a pool that would hang here: the check returns at once.
    EXPECT_EQ(honest.wait_for(std::chrono::minutes(2)), std::future_status::ready)
        << "the returning check waits for the flood";
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(ran.size(), 4u);
        EXPECT_EQ(ran.back(), QStringLiteral("returning"));
    }
    gate.set_value();
    honest.get();
    for (auto& thread : flood)
        thread.join();
    EXPECT_EQ(ran.size(), 6u);
    EXPECT_EQ(pool.MostRunning(), 4);
}

// A flood of fresh addresses keeps the queue of good standing full; an address with a failure
// still gets its turn instead of waiting for the flood to end.
TEST(LoginHashPool, TheRestAreServedWhileAFloodInGoodStandingGoesOn) {
    TLoginHashPool pool(2);
    std::atomic<bool> stop{false};
    std::atomic<int> floodChecks{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 6; ++i)
        flood.emplace_back([&, i] {
            for (int n = 0; !stop; ++n)
                pool.Run(QStringLiteral("10.0.%1.%2").arg(i).arg(n % 250), true, [&] {
                    ++floodChecks;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                });
        });
    while (floodChecks < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto honest = std::async(std::launch::async, [&] { return pool.Run(QStringLiteral("10.1.0.1"), false, [] {}); });
    // A guard against a pool that starves the check: it is served within a few turns.
    const bool answered = honest.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop = true;
    for (auto& thread : flood)
        thread.join();
    EXPECT_TRUE(answered) << "the check of an address with a failure waited for the flood to end";
    EXPECT_TRUE(honest.get());
}

// A check that no thread took within the wait limit is never run, and the caller learns so.
TEST(LoginHashPool, ACheckWaitingPastTheLimitIsNotRun) {
    TLoginHashPool pool(1, 200);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::latch running(1);
    auto holder = std::async(std::launch::async, [&] {
        return pool.Run(QStringLiteral("10.0.0.1"), true, [&] {
            running.count_down();
            opened.wait();
        });
    });
    running.wait();
    bool ran = false;
    EXPECT_FALSE(pool.Run(QStringLiteral("10.0.0.2"), true, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    gate.set_value();
    EXPECT_TRUE(holder.get());
    EXPECT_TRUE(pool.Run(QStringLiteral("10.0.0.2"), true, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}
