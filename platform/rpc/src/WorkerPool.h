#pragma once
// Threads for the clients of a listener: at most `maxThreads` jobs run at once, each on a thread
// of its own, and up to `keepIdle` threads whose job ended wait for the next one, so that a burst
// of clients does not pay for a new thread each. Both numbers are the listener's settings.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace rpcpool {

class WorkerPool {
public:
    WorkerPool(int maxThreads, int keepIdle);
    // Waits for the running jobs to end; jobs must end on their own (the listener stops them).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` on a waiting thread or a new one; false (and nothing run) when `maxThreads`
    // jobs are running.
    bool TryRun(std::function<void()> job);
    // Joins the threads that have ended since: an ended thread keeps its stack and its share of
    // the C library's memory until it is joined, so the listener reaps them as they end rather
    // than at the next client.
    void Reap();

private:
    void Work(std::function<void()> job);
    // Joins the threads that have ended; their handles are taken under m_lock.
    static void Join(std::vector<std::thread> threads);
    std::vector<std::thread> TakeEnded();

    const int m_maxThreads;
    const int m_keepIdle;
    std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // handed to waiting threads
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread::id> m_ended;
    int m_running = 0; // jobs accepted and not yet ended
    int m_waiting = 0; // threads waiting for a job, less the jobs already handed to them
    bool m_stopping = false;
};

} // namespace rpcpool
