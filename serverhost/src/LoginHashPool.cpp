#include "LoginHashPool.h"

#include <algorithm>
#include <exception>
#include <future>

struct TLoginHashPool::TJob {
    const std::function<void()>* work;
    std::promise<void> done;
};

namespace {

int DefaultThreads(int threads) {
    if (threads > 0) return threads;
    const unsigned processors = std::thread::hardware_concurrency();
    return std::max(1, int(processors / 2));
}

} // namespace

TLoginHashPool::TLoginHashPool(int threads) : m_threadCount(DefaultThreads(threads)) {}

TLoginHashPool::~TLoginHashPool() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void TLoginHashPool::TClass::Push(const QString& peer, TJob* job) {
    std::deque<TJob*>& queue = queues[peer];
    if (queue.empty()) turns.push_back(peer);
    queue.push_back(job);
}

TLoginHashPool::TJob* TLoginHashPool::TClass::Pop() {
    const QString peer = turns.front();
    turns.pop_front();
    const auto it = queues.find(peer);
    TJob* job = it->front();
    it->pop_front();
    if (it->empty())
        queues.erase(it);
    else
        turns.push_back(peer); // its next check waits for the other addresses' turns
    return job;
}

void TLoginHashPool::Run(const QString& peer, bool goodStanding, const std::function<void()>& work) {
    TJob job{&work, {}};
    std::future<void> done = job.done.get_future();
    {
        std::lock_guard guard(m_lock);
        if (m_threads.empty())
            for (int i = 0; i < m_threadCount; ++i)
                m_threads.emplace_back([this] { Work(); });
        m_classes[goodStanding ? 0 : 1].Push(peer, &job);
    }
    m_wake.notify_one();
    done.get();
}

int TLoginHashPool::RestLimit() const {
    return std::max(1, m_threadCount - 1);
}

bool TLoginHashPool::HasWorkFor() const {
    return !m_classes[0].Empty() || (!m_classes[1].Empty() && m_runningRest < RestLimit());
}

void TLoginHashPool::Work() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || HasWorkFor(); });
        // Stopping with nothing this thread may take: the threads running the rest take the
        // rest of it as they end.
        if (!HasWorkFor()) return;
        const bool rest = m_classes[0].Empty();
        TJob* job = m_classes[rest ? 1 : 0].Pop();
        m_mostRunning = std::max(m_mostRunning, ++m_running);
        if (rest) ++m_runningRest;
        guard.unlock();
        // The job lives on its caller's stack until the promise is kept: nothing of it is
        // touched after that.
        std::promise<void> done = std::move(job->done);
        try {
            (*job->work)();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        guard.lock();
        --m_running;
        if (rest) --m_runningRest;
    }
}

int TLoginHashPool::MostRunning() const {
    std::lock_guard guard(m_lock);
    return m_mostRunning;
}
