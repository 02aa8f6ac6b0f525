// The hashing pool of logins under a flood: the checks of addresses with failures never take the
// last thread, so a check of an address in good standing runs while theirs are still hashing.

#include "LoginHashPool.h"

#include <gtest/gtest.h>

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
