#pragma once
// TLoginHashPool: the threads that hash the passwords of logins and password changes. A hash is
// slow on purpose, so their number is bounded (the rest of the server keeps its processors) and
// the checks waiting for one are queued fairly, by the standing of the check (LoginThrottle.h):
//   - returning: the address, or the user name, logged in successfully within the last day;
//   - first-time in good standing: an address new to the server, or with no failed check lately;
//   - suspect: an address with failed checks lately.
// Each client address has a queue of its own, served in order; within a class the addresses
// take turns, one check each. Returning checks go first, and the first-time ones (good or
// suspect) never take the last thread (with two or more): one is always free for a returning
// user, so a flood from ever new addresses, however many, holds up no one who logged in lately
// by more than one hash. Between the two first-time classes, good standing takes two turns of
// every three and the suspects the third, so neither can starve the other, and the suspects
// never take every thread the first-time checks may have (with three threads or more). The
// returning checks are few by nature: the login limits hold each name and each address to a
// handful in flight. A check that still waits longer than the pool's wait limit is not run:
// the caller answers that the server is busy.

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TLoginHashPool {
public:
    static constexpr int DefaultWaitMs = 30000;

    // `threads` of 0 or less: half the processors, at least one. The threads start with the
    // first check. A check waits at most `waitMs` for a thread (0 or less: the default).
    explicit TLoginHashPool(int threads, int waitMs = DefaultWaitMs);
    // Waits for the checks queued to be done, then for the threads.
    ~TLoginHashPool();
    TLoginHashPool(const TLoginHashPool&) = delete;
    TLoginHashPool& operator=(const TLoginHashPool&) = delete;

    enum class TStanding { Returning = 0, FirstTime = 1, Suspect = 2 };

    // Runs `work` on one of the pool's threads and waits for it; an exception it raises is
    // raised here. `peer` is the client's address (empty: a caller in the process). False, and
    // nothing run, when no thread took the check within the wait limit.
    bool Run(const QString& peer, TStanding standing, const std::function<void()>& work);
    // A first-time check: in good standing, or suspect.
    bool Run(const QString& peer, bool goodStanding, const std::function<void()>& work) {
        return Run(peer, goodStanding ? TStanding::FirstTime : TStanding::Suspect, work);
    }

    int Threads() const noexcept { return m_threadCount; }
    int WaitMs() const noexcept { return m_waitMs; }
    // The most checks that ran at once so far.
    int MostRunning() const;

private:
    struct TJob;
    // One class of standing: the addresses in turn and each one's queue.
    struct TClass {
        std::deque<QString> turns;
        QHash<QString, std::deque<TJob*>> queues;
        bool Empty() const { return turns.empty(); }
        void Push(const QString& peer, TJob* job);
        TJob* Pop();
        // Takes a check out that waited too long; false when a thread has taken it already.
        bool Remove(const QString& peer, TJob* job);
    };
    static constexpr int ClassCount = 3;
    void Work();
    // The threads the first-time checks may take at once, and of them the suspects'.
    int FirstTimeLimit() const;
    int SuspectLimit() const;
    bool MayRun(int klass) const;
    // Whether a waiting thread may take a check now.
    bool HasWorkFor() const;
    // The class whose check a thread takes next; under m_lock, with HasWorkFor.
    int NextClass();

    const int m_threadCount;
    const int m_waitMs;
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    TClass m_classes[ClassCount]; // by TStanding
    std::vector<std::thread> m_threads;
    int m_running = 0;
    int m_runningFirstTime = 0; // of them, first-time checks
    int m_runningSuspect = 0;   // and of those, the suspects'
    int m_goodTurnsInARow = 0;  // checks of good standing taken while the suspects waited
    int m_mostRunning = 0;
    bool m_stopping = false;
};
