/*
 * Counts failed logins per name and per client address and refuses more for a time once a limit is
 * reached. Begin admits a login against both counters and returns an attempt holding a pending
 * place in each; Finish, or else the attempt's destructor, reports to End, which gives the places
 * back and wakes waiting logins. Names and addresses that succeeded are remembered apart, to mark
 * later logins as returning. One mutex guards these tables, and an admitted attempt must not
 * outlive its throttle.
 */
#include "LoginThrottle.h"

#include "ServerLog.h"

#include <rpc/PeerLimits.h>
#include <rpc/SocketServer.h>

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace {

// Entries kept before the settled ones are swept away.
constexpr std::size_t SweepThreshold = 4096;
constexpr int LoggedNameLength = 64;

// Milliseconds since the first call, untouched by changes of the system time, so a lock keeps its
// length. The value is not negative, which leaves -1 free to mean no lock.
qint64 MonotonicNow() {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

} // namespace

// A control character becomes a question mark, so a line feed in a name cannot split a log entry.
QString LoggedLoginName(const QString& name) {
    QString shown = name.left(LoggedNameLength);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = u'?';
    return shown;
}

QString LoginPeer() {
    return RpcPeerKey(CurrentRpcPeer());
}

TLoginThrottle::TLoginThrottle(TLoginLimits limits, TClock clock, int busyWaitMs)
    : m_limits(limits), m_clock(clock ? std::move(clock) : TClock(MonotonicNow)), m_busyWaitMs(busyWaitMs) {
    // With at least one minute the period is never 0, so a lock cannot end the moment it is set.
    m_limits.LockMinutes = std::max(m_limits.LockMinutes, 1);
}

qint64 TLoginThrottle::Now() const {
    return m_clock();
}

TLoginThrottle::TAttempt::TAttempt(TLoginThrottle* owner, QString name, QString peer, TRefusal refusal,
                                   bool goodStanding, bool returning)
    : m_owner(owner), m_name(std::move(name)), m_peer(std::move(peer)), m_refusal(refusal),
      m_goodStanding(goodStanding), m_returning(returning) {}

// The source loses its owner, so its destructor reports nothing and an admitted login ends once.
TLoginThrottle::TAttempt::TAttempt(TAttempt&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_name(std::move(other.m_name)),
      m_peer(std::move(other.m_peer)), m_refusal(other.m_refusal), m_goodStanding(other.m_goodStanding),
      m_returning(other.m_returning) {}

QString TLoginThrottle::TAttempt::RefusalText() const {
    switch (m_refusal) {
    case TRefusal::LockedOut:
        return SLoginLocked;
    case TRefusal::Busy:
        return SLoginBusy;
    case TRefusal::None:
        break;
    }
    return QString();
}

// An attempt dropped without Finish, say by an exception, gives its pending places back without
// counting as a failure.
TLoginThrottle::TAttempt::~TAttempt() {
    if (m_owner) m_owner->End(m_name, m_peer, TOutcome::OtherwiseRefused);
}

void TLoginThrottle::TAttempt::Finish(TOutcome outcome) {
    if (!m_owner) return;
    std::exchange(m_owner, nullptr)->End(m_name, m_peer, outcome);
}

TLoginThrottle::TRefusal TLoginThrottle::Admit(TCounters& counters, const QString& key, int limit,
                                                qint64 now) {
    // Counted also without a limit: an address's failures set its place in the hashing queues.
    if (key.isEmpty()) return TRefusal::None;
    const qint64 period = qint64(m_limits.LockMinutes) * 60000;
    TCounter& c = counters[key];
    // Locks end lazily: the next attempt clears an expired one here, along with the failures that
    // led to it.
    if (c.lockedUntil >= 0 && now >= c.lockedUntil) {
        c.lockedUntil = -1;
        c.failures = 0;
    }
    if (c.lockedUntil >= 0) return TRefusal::LockedOut;
    if (c.failures > 0 && now - c.lastFailure > period) c.failures = 0;
    if (limit > 0 && c.failures >= limit) return TRefusal::LockedOut;
    // A check in flight may still fail: with it counted, any number of checks sent at once get no
    // more of them than the limit leaves.
    if (limit > 0 && c.failures + c.pending >= limit) return TRefusal::Busy;
    // With a limit of 5, 3 failures and 1 pending, this check is admitted (3 + 1 < 5); the next
    // one finds 3 + 2 and gets Busy.
    ++c.pending;
    return TRefusal::None;
}

TLoginThrottle::TAttempt TLoginThrottle::Begin(const QString& name, const QString& peer) {
    std::unique_lock guard(m_lock);
    // Set once for all rounds, so repeated wake-ups cannot stretch the wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_busyWaitMs);
    for (;;) {
        const qint64 now = Now();
        // Swept before the lookup below, whose iterator an erase could leave dangling.
        Prune(m_names, now);
        Prune(m_peers, now);
        const qint64 period = qint64(m_limits.LockMinutes) * 60000;
        const auto peerCounter = m_peers.find(peer);
        // Good standing means no counted failures from the address, or a last one older than the
        // lock period.
        const bool goodStanding = peerCounter == m_peers.end() || peerCounter->second.failures == 0 ||
                                  now - peerCounter->second.lastFailure > period;
        const bool returning = Returned(m_returnedNames, name.toLower(), now) ||
                               (!peer.isEmpty() && Returned(m_returnedPeers, peer, now));
        TRefusal refusal = Admit(m_names, name, m_limits.NameAttempts, now);
        if (refusal == TRefusal::None) {
            refusal = Admit(m_peers, peer, m_limits.PeerAttempts, now);
            // The name was admitted but the address was not, so the name's pending place goes
            // back; otherwise it would stay taken and use up the limit.
            if (refusal != TRefusal::None) Settle(m_names, name, m_limits.NameAttempts, false, false, now, QString());
        }
        if (refusal == TRefusal::None)
            return TAttempt(this, name, peer, TRefusal::None, goodStanding, returning);
        // A check beyond the ones in flight waits for them: it runs if they came out right, and is
        // refused as soon as they lock the name or the address out.
        if (refusal == TRefusal::LockedOut || m_settled.wait_until(guard, giveUp) == std::cv_status::timeout)
            return TAttempt(nullptr, name, peer, refusal, goodStanding, returning);
    }
}

// Undoes one Admit by giving back the pending place, then counts a failure, drops the earlier ones
// (forget), or does neither. The text in what names the subject in the log when a lock is set.
void TLoginThrottle::Settle(TCounters& counters, const QString& key, int limit, bool failed, bool forget,
                            qint64 now, const QString& what) {
    if (key.isEmpty()) return;
    const auto it = counters.find(key);
    if (it == counters.end()) return;
    TCounter& c = it->second;
    const qint64 period = qint64(m_limits.LockMinutes) * 60000;
    c.pending = std::max(c.pending - 1, 0);
    if (failed) {
        if (c.failures > 0 && now - c.lastFailure > period) c.failures = 0;
        ++c.failures;
        c.lastFailure = now;
        // Checks in flight that fail during a lock do not extend it. With LockMinutes at 15, a
        // lock set at 1000 ms ends at 1000 + 15 * 60000 = 901000 ms.
        if (limit > 0 && c.failures >= limit && c.lockedUntil < 0) {
            c.lockedUntil = now + period;
            WriteServerLog(QStringLiteral("dmServer Login: %1 заблокирован на %2 мин. после %3 неудачных "
                                          "попыток входа")
                               .arg(what)
                               .arg(m_limits.LockMinutes)
                               .arg(c.failures));
        }
    } else if (forget) {
        // A lock set while this check was in flight stays in force.
        c.failures = 0;
    }
    if (c.failures == 0 && c.pending == 0 && c.lockedUntil < 0) counters.erase(it);
}

void TLoginThrottle::End(const QString& name, const QString& peer, TOutcome outcome) {
    std::lock_guard guard(m_lock);
    const qint64 now = Now();
    const bool failed = outcome == TOutcome::CredentialsRefused;
    const bool succeeded = outcome == TOutcome::Succeeded;
    Settle(m_names, name, m_limits.NameAttempts, failed, succeeded, now,
           QStringLiteral("вход под именем \"%1\"").arg(LoggedLoginName(name)));
    // Success does not forget the address's failures: one good login would otherwise wipe out
    // those made under other names.
    Settle(m_peers, peer, m_limits.PeerAttempts, failed, false, now,
           QStringLiteral("вход с адреса %1").arg(peer));
    if (succeeded) {
        NoteReturn(m_returnedNames, name.toLower(), now);
        if (!peer.isEmpty()) NoteReturn(m_returnedPeers, peer, now);
    }
    // All are woken, as the waiters may be held up by different names or addresses; each goes
    // through Admit afresh.
    m_settled.notify_all();
}

bool TLoginThrottle::Returned(const TReturns& returns, const QString& key, qint64 now) {
    const auto it = returns.constFind(key);
    return it != returns.constEnd() && now - *it < ReturningMs;
}

void TLoginThrottle::NoteReturn(TReturns& returns, const QString& key, qint64 now) {
    // A key already present is just refreshed and needs no room.
    if (returns.size() >= ReturningMemory && !returns.contains(key)) {
        returns.removeIf([&](const auto& entry) { return now - entry.value() >= ReturningMs; });
        // Still full of this day's: the oldest half goes.
        if (returns.size() >= ReturningMemory) {
            std::vector<qint64> times(returns.cbegin(), returns.cend());
            const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
            std::nth_element(times.begin(), middle, times.end());
            // For times 10, 20, 30 and 40 the cut is 30, and 40 alone stays; entries with equal
            // times go together.
            const qint64 cut = *middle;
            returns.removeIf([&](const auto& entry) { return entry.value() <= cut; });
        }
    }
    returns.insert(key, now);
}

void TLoginThrottle::Prune(TCounters& counters, qint64 now) {
    if (counters.size() < SweepThreshold) return;
    const qint64 period = qint64(m_limits.LockMinutes) * 60000;
    std::erase_if(counters, [&](const auto& entry) {
        const TCounter& c = entry.second;
        const bool lockOver = c.lockedUntil < 0 || now >= c.lockedUntil;
        // These are counters that Admit would reset anyway, so a sweep changes no decision.
        return c.pending == 0 && lockOver && now - c.lastFailure > period;
    });
}

bool TLoginThrottle::IsLocked(const QString& name) const {
    std::lock_guard guard(m_lock);
    const auto it = m_names.find(name);
    // The time is compared as well, since an expired lock stays in its counter until something
    // clears it.
    return it != m_names.end() && it->second.lockedUntil >= 0 && Now() < it->second.lockedUntil;
}

void TLoginThrottle::Lift(const QString& name, const QString& by) {
    std::lock_guard guard(m_lock);
    const auto it = m_names.find(name);
    if (it == m_names.end()) return;
    const bool locked = it->second.lockedUntil >= 0;
    it->second.failures = 0;
    it->second.lockedUntil = -1;
    // With checks in flight the counter stays, so that their Settle still finds the pending count.
    if (it->second.pending == 0) m_names.erase(it);
    if (locked)
        WriteServerLog(QStringLiteral("dmServer Login: блокировка входа под именем \"%1\" снята: %2")
                           .arg(LoggedLoginName(name), by));
}

void TLoginThrottle::LiftAll(const QString& by) {
    std::lock_guard guard(m_lock);
    bool any = false;
    for (TCounters* counters : {&m_names, &m_peers}) {
        for (auto& [key, c] : *counters) {
            // Noted before the reset below, which wipes the sign that a lock was set.
            any = any || c.lockedUntil >= 0;
            c.failures = 0;
            c.lockedUntil = -1;
        }
        std::erase_if(*counters, [](const auto& entry) { return entry.second.pending == 0; });
    }
    if (any) WriteServerLog(QStringLiteral("dmServer Login: все блокировки входа сняты: %1").arg(by));
}
