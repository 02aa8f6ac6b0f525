#include "variant/HeapKeeping.h"

#include "variant/LargeBlocks.h"
#include "variant/TextBlocks.h"

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <cstdlib> // defines __GLIBC__ with the C library's own headers
#include <memory>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcHeapKeeping, "vorna.variant.heap")

namespace {

// The heap's blocks in use and the large blocks of reads (rows, packets' room), which a read
// takes and a closed form gives back.
std::size_t HeapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + LargeBlockBytesInUse();
#else
    return LargeBlockBytesInUse();
#endif
}

} // namespace

// The limits stay, so that the next reads keep again.
bool HandFreedHeapBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}

// What the program keeps is its own setting: the C library's heap is all this needs.
static bool HeapKept() {
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

THeapKeeping::THeapKeeping(TActions actions) : m_actions(std::move(actions)) {
    if (!m_actions.handBack) m_actions.handBack = HandFreedHeapBack;
    if (!m_actions.inUse) m_actions.inUse = HeapInUse;
    if (!m_actions.reads) m_actions.reads = TextBlocksMade;
}

bool THeapKeeping::Start() {
    m_started = HeapKept();
    m_kept = m_started;
    if (m_started) {
        m_lastInUse = m_actions.inUse();
        m_lastReads = m_actions.reads();
    }
    return m_started;
}

bool THeapKeeping::Tick() {
    if (!m_started) return false;
    const std::size_t now = m_actions.inUse();
    const std::size_t change = now > m_lastInUse ? now - m_lastInUse : m_lastInUse - now;
    const std::uint64_t reads = m_actions.reads();
    const bool read = reads != m_lastReads;
    m_lastInUse = now;
    m_lastReads = reads;
    if (read || change > QuietChange) {
        m_kept = true;
        return false;
    }
    if (!m_kept) return false;
    m_kept = false;
    if (!m_actions.handBack()) {
        qCWarning(lcHeapKeeping, "The C library did not take back the freed memory kept for reads");
        return false;
    }
    return true;
}

bool HandFreedHeapBackWhenQuiet(QObject& owner, int intervalMs) {
    auto policy = std::make_shared<THeapKeeping>();
    if (!policy->Start()) {
        qCInfo(lcHeapKeeping, "The heap is not the C library's: nothing is handed back when quiet");
        return false;
    }
    auto* timer = new QTimer(&owner);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [policy] { policy->Tick(); });
    timer->start();
    return true;
}
