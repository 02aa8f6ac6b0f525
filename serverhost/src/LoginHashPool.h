#pragma once
// TLoginHashPool: the threads that hash the passwords of logins and password changes. A hash is
// slow on purpose, so their number is bounded (the rest of the server keeps its processors) and
// the checks waiting for one are queued fairly:
//   - each client address has a queue of its own, served in order;
//   - the addresses take turns, one check each;
//   - addresses in good standing (no failed check lately) go before the others, and the others
//     never take the last thread (with two or more): one is always free for the first kind.
// A flood of guesses from many addresses thus waits behind the logins of addresses whose
// passwords have been right, which never wait for the flood's hashes to end, and one address with
// many checks waits behind itself only. The
// standing comes from the login limits (LoginThrottle.h): it depends on the address, never on
// the name, so the waiting tells nothing about which names exist.

#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TLoginHashPool {
public:
    // `threads` of 0 or less: half the processors, at least one. The threads start with the
    // first check.
    explicit TLoginHashPool(int threads);
    // Waits for the checks queued to be done, then for the threads.
    ~TLoginHashPool();
    TLoginHashPool(const TLoginHashPool&) = delete;
    TLoginHashPool& operator=(const TLoginHashPool&) = delete;

    // Runs `work` on one of the pool's threads and waits for it; an exception it raises is
    // raised here. `peer` is the client's address (empty: a caller in the process).
    void Run(const QString& peer, bool goodStanding, const std::function<void()>& work);

    int Threads() const noexcept { return m_threadCount; }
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
    };
    void Work();
    // The threads the checks of addresses not in good standing may take at once.
    int RestLimit() const;
    // Whether a waiting thread may take a check now.
    bool HasWorkFor() const;

    const int m_threadCount;
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    TClass m_classes[2]; // good standing, then the rest
    std::vector<std::thread> m_threads;
    int m_running = 0;
    int m_runningRest = 0; // of them, checks of addresses not in good standing
    int m_mostRunning = 0;
    bool m_stopping = false;
};
