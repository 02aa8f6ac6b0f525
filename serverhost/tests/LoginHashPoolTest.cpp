// The hashing pool of logins under a flood: the checks of addresses with failures never take the
// last thread, so a check of an address in good standing runs while theirs are still hashing.

#include "LoginHashPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

TEST(LoginHashPool, AGoodStandingCheckRunsWhileTheFloodHoldsTheOtherThreads) {
    TLoginHashPool pool(3);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::latch floodRunning(2);
    std::mutex lock;
    std::vector<QString> ran;
    const auto record = [&](const QString& what) {
        std::lock_guard guard(lock);
        ran.push_back(what);
    };

    std::vector<std::thread> flood;
    for (int i = 0; i < 2; ++i)
        flood.emplace_back([&, i] {
            pool.Run(QStringLiteral("10.0.0.%1").arg(i), false, [&] {
                floodRunning.count_down();
                opened.wait();
            });
        });
    floodRunning.wait();
    // A third flooder queues: the last thread is not the flood's.
    flood.emplace_back([&] {
        pool.Run(QStringLiteral("10.0.0.9"), false, [&] {
            record(QStringLiteral("flood"));
            opened.wait();
        });
    });

    auto honest = std::async(std::launch::async, [&] {
        pool.Run(QStringLiteral("10.0.1.1"), true, [&] { record(QStringLiteral("honest")); });
    });
    // The wait is only a guard against a pool that would hang here: the check returns at once.
    EXPECT_EQ(honest.wait_for(std::chrono::minutes(2)), std::future_status::ready)
        << "the honest check waits for the flood";
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("honest")});
    }
    gate.set_value();
    honest.get();
    for (auto& thread : flood)
        thread.join();
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(pool.MostRunning(), 3);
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
