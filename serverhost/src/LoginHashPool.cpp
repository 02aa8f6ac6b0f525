/*
 * Runs password checks on a bounded set of threads while their callers block. Run keeps a job on
 * its own stack, queues a pointer to it by standing and address, and waits; a worker picks a
 * class, pops a job, runs it without the lock and fulfils its promise, which releases the caller.
 * One mutex guards the queues and the running counts, so choosing a job and counting it are one
 * step. A caller that gives up must first take its job out of the queue.
 */
#include "LoginHashPool.h"

#include <algorithm>
#include <exception>
#include <future>

struct TLoginHashPool::TJob {
    const std::function<void()>* work;
    std::promise<void> done;
};

namespace {

// First-time checks of good standing taken in a row before a suspect's, when both wait.
constexpr int GoodTurnsPerRestTurn = 2;

int DefaultThreads(int threads) {
    if (threads > 0) return threads;
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0, which still gives one thread.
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
    // Joined without the lock, which the workers need to finish the queued checks.
    for (std::thread& thread : m_threads)
        thread.join();
}

// An address stands in turns exactly once while it has a queue, and no empty queue is kept; Pop
// and Remove hold to this too.
void TLoginHashPool::TClass::Push(const QString& peer, TJob* job) {
    std::deque<TJob*>& queue = queues[peer];
    if (queue.empty()) turns.push_back(peer);
    queue.push_back(job);
}

// The class must not be empty. When A1, A2 and B1 are pushed in that order for addresses A and B,
// they leave as A1, B1, A2.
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

bool TLoginHashPool::Run(const QString& peer, TStanding standing, const std::function<void()>& work) {
    const int klass = int(standing);
    TJob job{&work, {}};
    std::future<void> done = job.done.get_future();
    {
        std::lock_guard guard(m_lock);
        if (m_threads.empty())
            for (int i = 0; i < m_threadCount; ++i)
                m_threads.emplace_back([this] { Work(); });
        m_classes[klass].Push(peer, &job);
    }
    m_wake.notify_one();
    if (done.wait_for(std::chrono::milliseconds(m_waitMs)) == std::future_status::timeout) {
        std::lock_guard guard(m_lock);
        // The lock settles the race at the deadline: once a worker has popped the job, the caller
        // must stay, as the job and the work it points to are still in use.
        if (m_classes[klass].Remove(peer, &job)) return false;
    }
    // Taken by a thread: it ends in the time of one hash.
    done.get();
    return true;
}

// Four threads give 3 for first-time checks, of which 2 for suspects; two threads give 1 and 1.
int TLoginHashPool::FirstTimeLimit() const {
    return std::max(1, m_threadCount - 1);
}

int TLoginHashPool::SuspectLimit() const {
    return std::max(1, FirstTimeLimit() - 1);
}

bool TLoginHashPool::MayRun(int klass) const {
    if (m_classes[klass].Empty()) return false;
    if (klass == int(TStanding::Returning)) return true;
    // Running suspects are counted here too, so both first-time classes share this limit.
    if (m_runningFirstTime >= FirstTimeLimit()) return false;
    return klass != int(TStanding::Suspect) || m_runningSuspect < SuspectLimit();
}

bool TLoginHashPool::HasWorkFor() const {
    for (int klass = 0; klass < ClassCount; ++klass)
        if (MayRun(klass)) return true;
    return false;
}

int TLoginHashPool::NextClass() {
    constexpr int returning = int(TStanding::Returning), good = int(TStanding::FirstTime),
                  suspect = int(TStanding::Suspect);
    if (MayRun(returning)) return returning;
    // HasWorkFor held and the other two classes are ruled out, so a suspect can run.
    if (!MayRun(good)) return suspect;
    if (!MayRun(suspect)) {
        // The suspects' turn is kept for when one of their threads is free.
        if (!m_classes[suspect].Empty()) ++m_goodTurnsInARow;
        return good;
    }
    // With both classes waiting and the count at 0, the order is good, good, suspect, and round
    // again.
    if (m_goodTurnsInARow >= GoodTurnsPerRestTurn) {
        m_goodTurnsInARow = 0;
        return suspect;
    }
    ++m_goodTurnsInARow;
    return good;
}

void TLoginHashPool::Work() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || HasWorkFor(); });
        // Stopping with nothing this thread may take: the threads running the others take
        // what is left as they end.
        if (!HasWorkFor()) return;
        const int klass = NextClass();
        const bool firstTime = klass != int(TStanding::Returning);
        const bool suspect = klass == int(TStanding::Suspect);
        TJob* job = m_classes[klass].Pop();
        m_mostRunning = std::max(m_mostRunning, ++m_running);
        if (firstTime) ++m_runningFirstTime;
        if (suspect) ++m_runningSuspect;
        guard.unlock();
        // The job lives on its caller's stack until the promise is kept: nothing of it is
        // touched after that.
        std::promise<void> done = std::move(job->done);
        try {
            (*job->work)();
            done.set_value();
        } catch (...) {
            // Run raises it again in the caller through get(), and this thread goes on working.
            done.set_exception(std::current_exception());
        }
        // The place freed here needs no notify: this thread goes round and looks for work itself.
        guard.lock();
        --m_running;
        if (firstTime) --m_runningFirstTime;
        if (suspect) --m_runningSuspect;
    }
}

int TLoginHashPool::MostRunning() const {
    std::lock_guard guard(m_lock);
    return m_mostRunning;
}
