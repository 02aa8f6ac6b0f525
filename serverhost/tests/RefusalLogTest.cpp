// Refusals of one user and kind: one line a second, the next line telling how many were left out;
// other users and other kinds have lines of their own.

#include "RefusalLog.h"

#include <gtest/gtest.h>

TEST(RefusalLog, OneLineASecondPerUserAndKindWithTheCountLeftOut) {
    qint64 now = 5000;
    TRefusalLog log([&] { return now; });
    const QString ivanova = QStringLiteral("{I}"), petrov = QStringLiteral("{P}");
    const QString rate = QStringLiteral("SendData"), quota = QStringLiteral("PublicFiles");
    EXPECT_EQ(log.Line(ivanova, rate, QStringLiteral("a")), QStringLiteral("a"));
    for (int i = 0; i < 500; ++i)
        EXPECT_FALSE(log.Line(ivanova, rate, QStringLiteral("a")).has_value()) << i;
    EXPECT_EQ(log.Line(ivanova, quota, QStringLiteral("q")), QStringLiteral("q"));
    EXPECT_EQ(log.Line(petrov, rate, QStringLiteral("p")), QStringLiteral("p"));
    now += 999;
    EXPECT_FALSE(log.Line(ivanova, rate, QStringLiteral("a")).has_value());
    now += 1;
    EXPECT_EQ(log.Line(ivanova, rate, QStringLiteral("b")),
              QStringLiteral("b (таких же отказов не записано с предыдущей строки: 501)"));
    now += 60000;
    EXPECT_EQ(log.Line(ivanova, rate, QStringLiteral("c")), QStringLiteral("c"));
}

TEST(RefusalLog, ManyUsersAreRememberedWithinABound) {
    qint64 now = 0;
    TRefusalLog log([&] { return now; });
    for (int i = 0; i < TRefusalLog::MemoryLimit * 3; ++i) {
        if (i % TRefusalLog::MemoryLimit == 0) now += TRefusalLog::DefaultIntervalMs;
        EXPECT_TRUE(
            log.Line(QString::number(i), QStringLiteral("SendData"), QStringLiteral("x")).has_value());
    }
    // The latest are still counted.
    EXPECT_FALSE(log.Line(QString::number(TRefusalLog::MemoryLimit * 3 - 1), QStringLiteral("SendData"),
                          QStringLiteral("x"))
                     .has_value());
}
