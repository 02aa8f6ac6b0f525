#include "LoginHashPool.h"

#include <algorithm>
#include <exception>
#include <future>

struct TLoginHashPool::TJob {
    const std::function<void()>* work;
    std::promise<void> done;
};

namespace {

// Checks of good standing taken in a row before one of the rest, when both wait.
constexpr int GoodTurnsPerRestTurn = 2;

int DefaultThreads(int threads) {
    if (threads > 0) return threads;
    const unsigned processors = std::thread::hardware_concurrency();
    return std::max(1, int(processors / 2));
}

} // namespace

TLoginHashPool::TLoginHashPool(int threads, int waitMs)
    : m_threadCount(DefaultThreads(threads)), m_waitMs(waitMs > 0 ? waitMs : DefaultWaitMs) {}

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

bool TLoginHashPool::TClass::Remove(const QString& peer, TJob* job) {
    const auto it = queues.find(peer);
    if (it == queues.end()) return false;
    const auto at = std::find(it->begin(), it->end(), job);
    if (at == it->end()) return false;
    it->erase(at);
    if (it->empty()) {
        queues.erase(it);
        turns.erase(std::find(turns.begin(), turns.end(), peer));
    }
    return true;
}

bool TLoginHashPool::Run(const QString& peer, bool goodStanding, const std::function<void()>& work) {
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
    if (done.wait_for(std::chrono::milliseconds(m_waitMs)) == std::future_status::timeout) {
        std::lock_guard guard(m_lock);
        if (m_classes[goodStanding ? 0 : 1].Remove(peer, &job)) return false;
    }
    // Taken by a thread: it ends in the time of one hash.
    done.get();
    return true;
}

int TLoginHashPool::RestLimit() const {
    return std::max(1, m_threadCount - 1);
}

bool TLoginHashPool::RestMayRun() const {
    return !m_classes[1].Empty() && m_runningRest < RestLimit();
}

bool TLoginHashPool::HasWorkFor() const {
    return !m_classes[0].Empty() || RestMayRun();
}

int TLoginHashPool::NextClass() {
    if (m_classes[0].Empty()) return 1;
    if (!RestMayRun()) {
        // The rest's turn is kept for when one of its threads is free.
        if (!m_classes[1].Empty()) ++m_goodTurnsInARow;
        return 0;
    }
    if (m_goodTurnsInARow >= GoodTurnsPerRestTurn) {
        m_goodTurnsInARow = 0;
        return 1;
    }
    ++m_goodTurnsInARow;
    return 0;
}

void TLoginHashPool::Work() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || HasWorkFor(); });
        // Stopping with nothing this thread may take: the threads running the rest take the
        // rest of it as they end.
        if (!HasWorkFor()) return;
        const bool rest = NextClass() == 1;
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
