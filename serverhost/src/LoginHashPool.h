#pragma once
// TLoginHashPool: the threads that hash the passwords of logins and password changes. A hash is
// slow on purpose, so their number is bounded (the rest of the server keeps its processors) and
// the checks waiting for one are queued fairly:
//   - each client address has a queue of its own, served in order;
//   - within a class of standing the addresses take turns, one check each;
//   - addresses in good standing (no failed check lately) take two turns of every three, the
//     others the third, so neither class can starve the other; and the others never take the
//     last thread (with two or more): one is always free for the first kind.
// A flood of guesses from many fresh addresses (all in good standing) thus cannot hold up an
// address that once typed a wrong password: it gets its class's turn whatever the flood does,
// and its wait is bounded by the addresses queued in its own class. A check that still waits
// longer than the pool's wait limit is not run: the caller answers that the server is busy.
// The standing comes from the login limits (LoginThrottle.h): it depends on the address, never
// on the name, so the waiting tells nothing about which names exist.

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

    // Runs `work` on one of the pool's threads and waits for it; an exception it raises is
    // raised here. `peer` is the client's address (empty: a caller in the process). False, and
    // nothing run, when no thread took the check within the wait limit.
    bool Run(const QString& peer, bool goodStanding, const std::function<void()>& work);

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
    void Work();
    // The threads the checks of addresses not in good standing may take at once.
    int RestLimit() const;
    bool RestMayRun() const;
    // Whether a waiting thread may take a check now.
    bool HasWorkFor() const;
    // The class whose check a thread takes next; under m_lock, with HasWorkFor.
    int NextClass();

    const int m_threadCount;
    const int m_waitMs;
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    TClass m_classes[2]; // good standing, then the rest
    std::vector<std::thread> m_threads;
    int m_running = 0;
    int m_runningRest = 0; // of them, checks of addresses not in good standing
    int m_goodTurnsInARow = 0; // checks of good standing taken while the rest waited
    int m_mostRunning = 0;
    bool m_stopping = false;
};
