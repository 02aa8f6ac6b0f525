// Statements of every connection in the process take turns: two sessions' scripts interleave
// statement by statement instead of running side by side.

#include <TestDatabase.h>
#include <adokit/QzADOConnection.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(StatementLock, ScriptsOfTwoThreadsRunOneStatementAtATime) {
    std::unique_ptr<TestDatabase> db;
    VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
    const QStringList script(3, QStringLiteral("SELECT pg_sleep(0.2);"));
    bool results[2] = {false, false};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (bool& result : results)
        threads.emplace_back([&] {
            TQzADOConnection c;
            c.SetConnectionString(db->ConnectionString());
            c.Open();
            result = c.ExecuteScript(script, true, false);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(results[0] && results[1]);
    // Side by side they would take 0.6 s; one at a time, at least 1.2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
}
