/*
 * Runs jobs on a bounded set of threads and keeps a few of them for reuse. TryRun counts a job as
 * running, then queues it for a waiting thread or starts a new thread in Work, which loops over
 * jobs until the pool stops or enough threads already wait. A surplus thread only records its id
 * on leaving; the next TryRun or Reap joins it, outside m_lock.
 */
#include "WorkerPool.h"

namespace rpcpool {

WorkerPool::WorkerPool(int maxThreads, int keepIdle)
    : m_maxThreads(std::max(maxThreads, 1)), m_keepIdle(std::max(keepIdle, 0)) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> all;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        for (auto& [id, thread] : m_threads)
            all.push_back(std::move(thread));
        m_threads.clear();
        m_ended.clear();
    }
    m_wake.notify_all();
    // Joined with m_lock released, since a thread takes it in Work after its job. A thread woken
    // with a job still queued runs that job before it leaves.
    Join(std::move(all));
}

bool WorkerPool::TryRun(std::function<void()> job) {
    std::vector<std::thread> ended; // they have left their loop: joining them is quick
    bool accepted = false;
    {
        std::lock_guard lock(m_lock);
        ended = TakeEnded();
        if (!m_stopping && m_running < m_maxThreads) {
            accepted = true;
            ++m_running;
            if (m_waiting > 0) {
                // The caller gives up the waiting place, not the woken thread: with one waiter, a
                // second TryRun before it wakes sees 0 and starts a thread.
                --m_waiting;
                m_jobs.push_back(std::move(job));
                m_wake.notify_one();
            } else {
                // Started under m_lock, so the handle is in m_threads before Work can put its id
                // in m_ended.
                std::thread thread([this, job = std::move(job)]() mutable { Work(std::move(job)); });
                const auto id = thread.get_id();
                m_threads.emplace(id, std::move(thread));
            }
        }
    }
    Join(std::move(ended));
    return accepted;
}

void WorkerPool::Reap() {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_lock);
        ended = TakeEnded();
    }
    Join(std::move(ended));
}

void WorkerPool::Work(std::function<void()> job) {
    for (;;) {
        job();
        job = nullptr; // what the job held goes before the thread waits
        std::unique_lock lock(m_lock);
        --m_running;
        if (m_stopping) return;
        if (m_waiting >= m_keepIdle) {
            m_ended.push_back(std::this_thread::get_id());
            return;
        }
        ++m_waiting;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) return; // stopping
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
}

std::vector<std::thread> WorkerPool::TakeEnded() {
    std::vector<std::thread> ended;
    for (const auto id : m_ended) {
        const auto it = m_threads.find(id);
        if (it == m_threads.end()) continue;
        ended.push_back(std::move(it->second));
        m_threads.erase(it);
    }
    m_ended.clear();
    return ended;
}

void WorkerPool::Join(std::vector<std::thread> threads) {
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
}

} // namespace rpcpool
