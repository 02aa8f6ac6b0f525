#include "variant/HeapKeeping.h"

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

// What a closed form's read may leave kept at the top of the heap: the texts of a million rows
// and more.
constexpr int FreedHeapKept = 512 * 1024 * 1024;

// Blocks of every size come from the heap, where freed ones are kept: a block the C library maps
// on its own (from 32 MiB up at the most, such as a million rows' packet) is mapped fresh and
// faulted in again at every read. What is kept inside the heap goes back at the quiet hand-back
// as its top does.
bool KeepFreedHeap() {
#if defined(__GLIBC__)
    const bool blocks = mallopt(M_MMAP_MAX, 0) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, FreedHeapKept) == 1;
    return blocks && kept;
#else
    return false;
#endif
}

// Every heap's free pages go back, the top of the main heap with them; the limits stay, so that
// the next reads keep again.
bool HandFreedHeapBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}

std::size_t HeapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

} // namespace

THeapKeeping::THeapKeeping(TActions actions) : m_actions(std::move(actions)) {
    if (!m_actions.keep) m_actions.keep = KeepFreedHeap;
    if (!m_actions.handBack) m_actions.handBack = HandFreedHeapBack;
    if (!m_actions.inUse) m_actions.inUse = HeapInUse;
    if (!m_actions.reads) m_actions.reads = TextBlocksMade;
}

bool THeapKeeping::Start() {
    m_started = m_actions.keep();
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

bool KeepFreedHeapUntilQuiet(QObject& owner, int intervalMs) {
    auto policy = std::make_shared<THeapKeeping>();
    if (!policy->Start()) {
        qCInfo(lcHeapKeeping, "The C library keeps its own heap settings: freed memory is not kept for reads");
        return false;
    }
    auto* timer = new QTimer(&owner);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [policy] { policy->Tick(); });
    timer->start();
    return true;
}
