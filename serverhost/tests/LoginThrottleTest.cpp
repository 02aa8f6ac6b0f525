// The login limits on a clock of the test's own: a name locked out after its wrong passwords in a
// row and let in again when the time is over or the administrator lifts the lock; an address
// limit that counts across names; checks in flight that count against the limit; and every
// lock-out written to the log.

#include "LoginThrottle.h"
#include "ServerLog.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <thread>

namespace {

using TOutcome = TLoginThrottle::TOutcome;

class LoginLimits : public ::testing::Test {
protected:
    void SetUp() override {
        SetServerLogHandler([this](const QString& line) { log << line; });
    }
    void TearDown() override { SetServerLogHandler({}); }

    // One whole check of `name` from `peer`; false when it was refused without one.
    static bool Try(TLoginThrottle& throttle, const QString& name, const QString& peer, TOutcome outcome) {
        TLoginThrottle::TAttempt attempt = throttle.Begin(name, peer);
        if (!attempt) return false;
        attempt.Finish(outcome);
        return true;
    }

    qint64 now = 1000;
    TLoginThrottle::TClock clock = [this] { return now; };
    QStringList log;
};

const QString Peer = QStringLiteral("10.0.0.7");

TEST_F(LoginLimits, ANameIsLockedOutAfterItsWrongPasswordsUntilTheTimeIsOver) {
    TLoginThrottle throttle({3, 0, 2}, clock);
    EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::CredentialsRefused));
    // A success forgets the failures before it; refusals for other reasons count for nothing.
    EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::Succeeded));
    EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::OtherwiseRefused));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::CredentialsRefused)) << i;
    EXPECT_TRUE(throttle.IsLocked("ivanova"));
    EXPECT_FALSE(Try(throttle, "ivanova", Peer, TOutcome::Succeeded));
    EXPECT_TRUE(Try(throttle, "petrov", Peer, TOutcome::Succeeded)); // another name is not touched
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("\"ivanova\" заблокирован на 2 мин.")))
        << log[0].toStdString();

    now += 2 * 60000 - 1;
    EXPECT_FALSE(Try(throttle, "ivanova", Peer, TOutcome::Succeeded));
    now += 1;
    EXPECT_FALSE(throttle.IsLocked("ivanova"));
    EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::CredentialsRefused));
    EXPECT_FALSE(throttle.IsLocked("ivanova")); // the count began again
}

TEST_F(LoginLimits, FailuresOlderThanTheLockPeriodAreForgotten) {
    TLoginThrottle throttle({2, 0, 1}, clock);
    EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::CredentialsRefused));
    now += 60001;
    EXPECT_TRUE(Try(throttle, "ivanova", Peer, TOutcome::CredentialsRefused));
    EXPECT_FALSE(throttle.IsLocked("ivanova"));
}

TEST_F(LoginLimits, TheAdministratorLiftsALockOut) {
    TLoginThrottle throttle({1, 0, 15}, clock);
    Try(throttle, "ivanova", Peer, TOutcome::CredentialsRefused);
    Try(throttle, "petrov", Peer, TOutcome::CredentialsRefused);
    ASSERT_TRUE(throttle.IsLocked("ivanova"));
    throttle.Lift("ivanova", "Администратор admin");
    EXPECT_FALSE(throttle.IsLocked("ivanova"));
    EXPECT_TRUE(throttle.IsLocked("petrov"));
    EXPECT_TRUE(log.last().contains(QStringLiteral("снята: Администратор admin")));
    throttle.LiftAll("Администратор admin");
    EXPECT_FALSE(throttle.IsLocked("petrov"));
    EXPECT_TRUE(Try(throttle, "petrov", Peer, TOutcome::Succeeded));
}

TEST_F(LoginLimits, AnAddressIsLockedOutAcrossNamesAndAClientInProcessIsNotCounted) {
    TLoginThrottle throttle({0, 3, 15}, clock);
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(Try(throttle, name, Peer, TOutcome::CredentialsRefused));
    EXPECT_FALSE(Try(throttle, "d", Peer, TOutcome::Succeeded));
    EXPECT_TRUE(Try(throttle, "d", "10.0.0.8", TOutcome::Succeeded));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Try(throttle, "e", QString(), TOutcome::CredentialsRefused));
}

// Checks in flight count from their start: however many come at once, no more are admitted than
// the limit leaves; the ones beyond wait for them and are refused as busy when the wait is over,
// and one dropped unsettled counts for nothing.
TEST_F(LoginLimits, ChecksInFlightCountAgainstTheLimitFromTheirStart) {
    TLoginThrottle throttle({2, 0, 15}, clock, 0);
    TLoginThrottle::TAttempt first = throttle.Begin("ivanova", Peer);
    TLoginThrottle::TAttempt second = throttle.Begin("ivanova", Peer);
    ASSERT_TRUE(first && second);
    TLoginThrottle::TAttempt burst = throttle.Begin("ivanova", Peer);
    EXPECT_FALSE(burst);
    EXPECT_EQ(burst.Refusal(), TLoginThrottle::TRefusal::Busy);
    EXPECT_EQ(burst.RefusalText(), SLoginBusy);
    first.Finish(TOutcome::Succeeded);
    { TLoginThrottle::TAttempt dropped = std::move(second); }
    for (int i = 0; i < 2; ++i) {
        TLoginThrottle::TAttempt guess = throttle.Begin("ivanova", Peer);
        ASSERT_TRUE(guess) << i;
        guess.Finish(TOutcome::CredentialsRefused);
    }
    TLoginThrottle::TAttempt late = throttle.Begin("ivanova", Peer);
    EXPECT_EQ(late.Refusal(), TLoginThrottle::TRefusal::LockedOut);
    EXPECT_EQ(late.RefusalText(), SLoginLocked);
}

// A check beyond the ones in flight waits for them: it runs when they came out right, and is
// refused when they lock the name out.
TEST_F(LoginLimits, ACheckBeyondTheLimitWaitsForTheOnesInFlight) {
    TLoginThrottle throttle({1, 0, 15}, clock);
    TLoginThrottle::TAttempt inFlight = throttle.Begin("ivanova", Peer);
    ASSERT_TRUE(inFlight);
    TLoginThrottle::TRefusal waited = TLoginThrottle::TRefusal::Busy;
    std::thread next([&] {
        TLoginThrottle::TAttempt attempt = throttle.Begin("ivanova", Peer);
        waited = attempt.Refusal();
        if (attempt) attempt.Finish(TOutcome::Succeeded);
    });
    inFlight.Finish(TOutcome::Succeeded);
    next.join();
    EXPECT_EQ(waited, TLoginThrottle::TRefusal::None);

    TLoginThrottle::TAttempt wrong = throttle.Begin("ivanova", Peer);
    ASSERT_TRUE(wrong);
    std::thread refused([&] { waited = throttle.Begin("ivanova", Peer).Refusal(); });
    wrong.Finish(TOutcome::CredentialsRefused);
    refused.join();
    EXPECT_EQ(waited, TLoginThrottle::TRefusal::LockedOut);
}

// An address stands well until one of its checks fails, also where no limit is set for addresses;
// failures older than the lock period are forgotten.
TEST_F(LoginLimits, AnAddressStandsWellUntilACheckOfItFails) {
    TLoginThrottle throttle({0, 0, 1}, clock);
    TLoginThrottle::TAttempt first = throttle.Begin("a", Peer);
    EXPECT_TRUE(first.PeerInGoodStanding());
    first.Finish(TOutcome::CredentialsRefused);
    EXPECT_FALSE(throttle.Begin("b", Peer).PeerInGoodStanding());
    EXPECT_TRUE(throttle.Begin("b", "10.0.0.8").PeerInGoodStanding());
    now += 60001;
    EXPECT_TRUE(throttle.Begin("b", Peer).PeerInGoodStanding());
}

// A name, and an address, that logged in successfully are returning for a day: any attempt of
// that name (however written) or from that address; a failure makes nobody returning.
TEST_F(LoginLimits, ANameOrAnAddressThatLoggedInLatelyIsReturningForADay) {
    TLoginThrottle throttle({0, 0, 15}, clock);
    EXPECT_FALSE(throttle.Begin("ivanova", Peer).Returning());
    throttle.Begin("ivanova", Peer).Finish(TOutcome::CredentialsRefused);
    EXPECT_FALSE(throttle.Begin("ivanova", Peer).Returning());
    throttle.Begin("ivanova", Peer).Finish(TOutcome::Succeeded);
    EXPECT_TRUE(throttle.Begin("Ivanova", "10.9.9.9").Returning()) << "by name";
    EXPECT_TRUE(throttle.Begin("petrov", Peer).Returning()) << "by address";
    EXPECT_FALSE(throttle.Begin("petrov", "10.9.9.9").Returning());
    now += TLoginThrottle::ReturningMs - 1;
    EXPECT_TRUE(throttle.Begin("petrov", Peer).Returning());
    now += 1;
    EXPECT_FALSE(throttle.Begin("ivanova", Peer).Returning());
}

} // namespace
