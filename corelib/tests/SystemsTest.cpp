/*
 * Checks rounding, the tick counter, the polling wait, command line switches, the library lock and
 * the memory report. Tests on time read real clocks, so they expect bounds rather than exact
 * values. The lock test starts a second thread and watches an atomic flag to see when it gets in.
 * Requests this system cannot fulfil are expected to raise ESystemError.
 */
#include "corelib/Systems.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

TEST(Systems, Rounding) {
    // Halves go away from zero on both sides. 0.49999999999999994 is the double just below one
    // half: adding 0.5 and cutting would give 1, because the sum itself rounds up to 1.0. 1e15 +
    // 0.5 is still exact in a double, so it checks that large halves are not lost.
    const struct {
        double x;
        qint64 rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-2.4999, -2}, {0.49999999999999994, 0}, {1e15 + 0.5, 1000000000000001}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundInt(c.x), c.rounded) << c.x;
        EXPECT_EQ(RoundFloat(c.x), double(c.rounded)) << c.x;
    }
    // 1e19 is above the largest qint64, about 9.22e18, and NaN has no integer; both must raise
    // instead of giving some number.
    EXPECT_THROW(RoundInt(1e19), ESystemError);
    EXPECT_THROW(RoundInt(std::nan("")), ESystemError);

    // The value is scaled, rounded and scaled back: 123.45 to 123 gives 1.23. Negative digits
    // round before the point: 1250 at -2 is 12.5, then 13, then 1300.
    EXPECT_DOUBLE_EQ(RoundPrecision(1.2345, 2), 1.23);
    EXPECT_DOUBLE_EQ(RoundPrecision(-1.235, 1), -1.2);
    EXPECT_DOUBLE_EQ(RoundPrecision(1250, -2), 1300);
    EXPECT_DOUBLE_EQ(TruncPrecision(1.239, 2), 1.23);
    // Cut toward zero; rounding down would give -1.24.
    EXPECT_DOUBLE_EQ(TruncPrecision(-1.239, 2), -1.23);
    // Equal after rounding to two digits, since 1.004 becomes 1.00.
    EXPECT_EQ(ComparePrecision(1.004, 1.0, 2), 0);
    EXPECT_EQ(ComparePrecision(1.01, 1.0, 2), 1);
    EXPECT_EQ(ComparePrecision(1.0, 1.01, 2), -1);
    EXPECT_EQ(Sign(-0.5), -1);
    EXPECT_EQ(Sign(0), 0);
    EXPECT_EQ(Sign(qint64(7)), 1);
}

TEST(Systems, TickCountAcrossTheWrap) {
    const quint32 now = GetTickCount();
    // Unsigned arithmetic, so a counter below 1000 wraps here without harm.
    const quint32 sinceEarlier = TickCountElapsed(now - 1000);
    EXPECT_GE(sinceEarlier, 1000u);
    // The counter may move on between the calls, so the upper bound is taken from a later reading.
    EXPECT_LE(sinceEarlier, GetTickCount() - now + 1000);
    const quint32 ahead = now + 5000;  // a start "after" now: the counter wrapped since
    const quint32 elapsed = TickCountElapsed(ahead);
    const quint32 later = GetTickCount();
    // The first bound is 0xFFFFFFFF - 5000 = 4294962295 ms, whatever the counter shows now.
    EXPECT_GE(elapsed, 0xFFFFFFFFu - ahead + now);
    EXPECT_LE(elapsed, 0xFFFFFFFFu - ahead + later);
}

TEST(Systems, DelayTimeoutSleepsInsteadOfSpinning) {
    int passes = 0;
    // Counts processor time, not elapsed time: a busy loop would use up about the whole 300 ms.
    const std::clock_t cpuBefore = std::clock();
    const quint32 waited = DelayTimeout(300, [&] {
        ++passes;
        return false;
    });
    const double cpuMs = double(std::clock() - cpuBefore) * 1000 / CLOCKS_PER_SEC;
    EXPECT_GE(waited, 300u);
    EXPECT_LT(passes, 100);    // a pass every few milliseconds, not millions
    EXPECT_LT(cpuMs, 100.0);   // the process mostly slept

    // A callback that answers true ends the wait (an hour's wait would hold the test until its
    // time-out); a wait of 0 makes one pass and no pause.
    passes = 0;
    DelayTimeout(3600000, [&] { return ++passes == 3; });
    EXPECT_EQ(passes, 3);
    passes = 0;
    // A second pass would answer true and end with 2, so a mistake shows as a wrong count and not
    // as a hang.
    DelayTimeout(0, [&] { return ++passes > 1; });
    EXPECT_EQ(passes, 1);
}

TEST(Systems, CommandLineSwitches) {
    const QStringList args{"prog", "-S", "value", "/Flag", "-last"};
    const struct {
        const char* name;
        // The characters that may start a switch: with "-" alone, "/Flag" is an ordinary argument.
        const char16_t* chars;
        bool ignoreCase;
        bool exists;
        const char* value;  // GetCmdLineSwitchFrom with the default "x"
    } cases[] = {
        {"s", u"-/", true, true, "value"},
        {"s", u"-/", false, false, "x"},
        {"flag", u"-/", true, true, "x"},  // followed by another switch: no value
        {"flag", u"-", true, false, "x"},
        {"last", u"-/", true, true, "x"},  // the last argument
        {"value", u"-/", true, false, "x"},  // not a switch
        {"missing", u"-/", true, false, "x"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(CmdLineSwitchExistsIn(args, name, c.chars, c.ignoreCase), c.exists) << c.name;
        EXPECT_EQ(GetCmdLineSwitchFrom(args, name, QStringLiteral("x"), c.chars, c.ignoreCase), c.value) << c.name;
    }
    EXPECT_FALSE(CmdLineSwitchExistsIn({"-s"}, QStringLiteral("s")));  // argument 0 is the program

    const QStringList own = CmdLineArguments();
    ASSERT_FALSE(own.isEmpty());
    // Tied to the name of the test program; renaming the target means changing this text.
    EXPECT_TRUE(own[0].endsWith(QStringLiteral("corelib_tests")));
}

TEST(Systems, TheLockIsReentrantAndKeepsOtherThreadsWaiting) {
    LockSysUtils();
    LockSysUtils();
    std::atomic<bool> entered = false;
    std::thread other([&] {
        LockSysUtils();
        entered = true;
        UnlockSysUtils();
    });
    // Gives back one of the two holds, so the lock is still taken and the other thread must go on
    // waiting.
    UnlockSysUtils();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    // The last hold has to go before the join, since the other thread cannot end without the lock.
    UnlockSysUtils();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(Systems, MemoryStatusAndWhatThisSystemCannotDo) {
    // A null list must be accepted; the check is that the call returns.
    AddMemoryStatusToStrings(nullptr);
    QStringList lines{"kept"};
    AddMemoryStatusToStrings(&lines);
    // Seven lines are added behind the one already there, which is why the loop reads from i + 1.
    ASSERT_EQ(lines.size(), 8);
    const char* names[] = {"MemoryLoad", "TotalPhys", "AvailPhys", "TotalPageFile", "AvailPageFile", "TotalVirtual", "AvailVirtual"};
    for (int i = 0; i < 7; ++i) {
        const QStringList pair = lines[i + 1].split(u'=');
        ASSERT_EQ(pair.size(), 2);
        EXPECT_EQ(pair[0], QString::fromLatin1(names[i]));
        bool ok = false;
        const quint64 value = pair[1].toULongLong(&ok);
        // The first value may be 0 but not above 100; the six others must be above zero.
        EXPECT_TRUE(ok && (i == 0 ? value <= 100 : value > 0)) << lines[i + 1].toStdString();
    }

    EXPECT_THROW(CreateOleObjectVar(QStringLiteral("Excel.Application")), ESystemError);
    EXPECT_THROW(GetActiveOleObjectVar(QStringLiteral("Excel.Application")), ESystemError);

    QString text = QString::fromLatin1("shared");
    EXPECT_TRUE(IsUnique(text));
    // Copying a QString shares its buffer, so the text stops being unique although nothing wrote
    // to it.
    const QString copy = text;
    EXPECT_FALSE(IsUnique(text));
    EXPECT_TRUE(IsUnique(QString()));
}
