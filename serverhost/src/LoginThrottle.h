#pragma once
// TLoginThrottle: how many wrong passwords a user name, and a client's address, may send. Each
// password check is an attempt taken before the check and settled after it. A name whose
// attempts failed `NameAttempts` times in a row, or an address whose attempts failed
// `PeerAttempts` times, is locked out for `LockMinutes`: its logins are refused without a check
// until the time is over or the administrator lifts the lock. Failures older than that period
// are forgotten; a successful login forgets its name's failures (an address keeps its count, so
// that one known password does not open the way for guessing others).
//
// An attempt counts from the moment it is admitted: the checks in flight and the failures
// together never pass the limit, so that clients sending many checks at once get no more of them
// than one client would. A check beyond them waits until they have settled: it is admitted when
// they came out right (many clients of one user logging in at once), refused as soon as they lock
// the name or the address out, and refused as busy (SLoginBusy) when the wait is longer than
// `busyWaitMs`. Refused attempts cost nothing and are not counted. Every lock-out, and every
// lift, is written to the server's log. A limit of 0 turns its part off; an empty address (a
// client in the same process) is not counted.
//
// The throttle also remembers the names and the addresses that logged in successfully within
// the last day (ReturningMs): an attempt of such a name or from such an address is a returning
// one, which the hashing queue serves ahead of first-time addresses (LoginHashPool.h).

#include <QHash>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

// The address that a password check of the current call counts against: the client's (an IPv6
// client by its /64 network), empty for a caller in this process.
QString LoginPeer();
// A user name as the log shows it: no line breaks or other control characters, not too long.
QString LoggedLoginName(const QString& name);

inline const QString SLoginLocked =
    QStringLiteral("Доступ к серверу приложений временно запрещен.\r\nСлишком много неудачных попыток входа. "
                   "Повторите попытку позже или обратитесь к Администратору");
inline const QString SLoginBusy =
    QStringLiteral("Доступ к серверу приложений временно запрещен.\r\nСлишком много одновременных попыток входа. "
                   "Повторите попытку позже");

struct TLoginLimits {
    int NameAttempts = 5;
    int PeerAttempts = 20;
    int LockMinutes = 15;
};

class TLoginThrottle {
public:
    // Milliseconds of a clock that never goes back; a monotonic one unless given.
    using TClock = std::function<qint64()>;

    static constexpr int DefaultBusyWaitMs = 60000;
    static constexpr qint64 ReturningMs = 24LL * 60 * 60 * 1000;
    // Names, and addresses, remembered as returning at most; past it the oldest are forgotten.
    static constexpr int ReturningMemory = 100000;

    explicit TLoginThrottle(TLoginLimits limits, TClock clock = {}, int busyWaitMs = DefaultBusyWaitMs);

    enum class TOutcome { Succeeded, CredentialsRefused, OtherwiseRefused };
    enum class TRefusal { None, LockedOut, Busy };

    // One password check of `name` from `peer`. Without Finish the attempt counts for nothing.
    class TAttempt {
    public:
        TAttempt(TAttempt&& other) noexcept;
        TAttempt& operator=(TAttempt&&) = delete;
        ~TAttempt();
        // Whether the check may run; when not, Refusal says why.
        explicit operator bool() const noexcept { return m_owner != nullptr; }
        TRefusal Refusal() const noexcept { return m_refusal; }
        // The text a refused client is told.
        QString RefusalText() const;
        // Whether the address had no failure counted when the attempt began.
        bool PeerInGoodStanding() const noexcept { return m_goodStanding; }
        // Whether the name or the address logged in successfully within the last day.
        bool Returning() const noexcept { return m_returning; }
        void Finish(TOutcome outcome);

    private:
        friend class TLoginThrottle;
        TAttempt(TLoginThrottle* owner, QString name, QString peer, TRefusal refusal, bool goodStanding,
                 bool returning);
        TLoginThrottle* m_owner;
        QString m_name;
        QString m_peer;
        TRefusal m_refusal;
        bool m_goodStanding;
        bool m_returning;
    };

    // Admits a check, waiting while the checks in flight fill the limits (see above).
    TAttempt Begin(const QString& name, const QString& peer);
    bool IsLocked(const QString& name) const;
    // The administrator lifts the lock-out of one name, or every lock-out (`by` goes to the log).
    void Lift(const QString& name, const QString& by);
    void LiftAll(const QString& by);

private:
    struct TCounter {
        int failures = 0;
        int pending = 0;         // attempts in flight
        qint64 lastFailure = 0;  // clock of the last failure
        qint64 lockedUntil = -1; // clock at which the lock-out ends; -1 none
    };
    using TCounters = std::map<QString, TCounter>;

    TRefusal Admit(TCounters& counters, const QString& key, int limit, qint64 now);
    void Settle(TCounters& counters, const QString& key, int limit, bool failed, bool forget, qint64 now,
                const QString& what);
    void End(const QString& name, const QString& peer, TOutcome outcome);
    void Prune(TCounters& counters, qint64 now);
    // Successful logins by name (in lower case) or address: the clock of the last one.
    using TReturns = QHash<QString, qint64>;
    static bool Returned(const TReturns& returns, const QString& key, qint64 now);
    static void NoteReturn(TReturns& returns, const QString& key, qint64 now);
    qint64 Now() const;

    TLoginLimits m_limits;
    TClock m_clock;
    const int m_busyWaitMs;
    mutable std::mutex m_lock; // guards both counter maps
    std::condition_variable m_settled; // an attempt has ended
    TCounters m_names;
    TCounters m_peers;
    TReturns m_returnedNames;
    TReturns m_returnedPeers;
};
