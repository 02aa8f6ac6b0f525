#include "HeapReturn.h"

#include "ServerLog.h"

#include <algorithm>
#include <cstdlib> // defines __GLIBC__ with the C library's own headers
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The largest limits the C library's own adjustment reaches on 64-bit systems.
constexpr int LargestHeapBlock = 32 * 1024 * 1024;
constexpr int FreedHeapKept = 2 * LargestHeapBlock;
// The C library's own room at the top of a heap when it grows or is trimmed.
constexpr int DefaultTopPad = 128 * 1024;

// Either limit also stops the library's own adjustment, so both are set.
bool KeepFreedHeap() {
#if defined(__GLIBC__)
    const bool blocks = mallopt(M_MMAP_THRESHOLD, LargestHeapBlock) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, FreedHeapKept) == 1;
    const bool pad = mallopt(M_TOP_PAD, DefaultTopPad) == 1;
    return blocks && kept && pad;
#else
    return false;
#endif
}

// In every thread's heap: a block freed at the top trims it at once (no room kept there), and the
// free pages inside go now (malloc_trim returns those of every heap, but trims the top of the
// main heap only).
bool HandFreedHeapBack() {
#if defined(__GLIBC__)
    const bool kept = mallopt(M_TRIM_THRESHOLD, 0) == 1;
    const bool pad = mallopt(M_TOP_PAD, 0) == 1;
    malloc_trim(0);
    return kept && pad;
#else
    return false;
#endif
}

// A crowd has left: the sessions are down to three quarters of the peak.
bool CrowdLeft(int sessions, int peak) {
    return qint64(sessions) * 4 <= qint64(peak) * 3;
}

} // namespace

bool LimitHeapArenas(int arenas) {
#if defined(__GLIBC__)
    if (arenas <= 0 || std::getenv("MALLOC_ARENA_MAX")) return true;
    return mallopt(M_ARENA_MAX, arenas) == 1;
#else
    (void)arenas;
    return true;
#endif
}

THeapReturn& HeapReturn() {
    static THeapReturn policy;
    return policy;
}

THeapReturn::THeapReturn(TActions actions) : m_actions(std::move(actions)) {
    if (!m_actions.keep) m_actions.keep = KeepFreedHeap;
    if (!m_actions.handBack) m_actions.handBack = HandFreedHeapBack;
}

void THeapReturn::Failed(const char* what) const {
    WriteServerLog(QStringLiteral("ServerHost: память: не удалось ") + QString::fromUtf8(what));
}

bool THeapReturn::Start() {
    std::lock_guard guard(m_lock);
    m_started = m_actions.keep();
    return m_started;
}

bool THeapReturn::Started() const {
    std::lock_guard guard(m_lock);
    return m_started;
}

bool THeapReturn::HandingBack() const {
    std::lock_guard guard(m_lock);
    return m_handingBack;
}

void THeapReturn::SessionCame(int sessions) {
    std::lock_guard guard(m_lock);
    m_sessions = sessions;
    m_peak = std::max(m_peak, sessions);
}

void THeapReturn::SessionLeft(int sessions) {
    std::lock_guard guard(m_lock);
    m_sessions = sessions;
    if (!m_started) return;
    ++m_leftNow;
    if (m_handingBack || !CrowdLeft(sessions, m_peak)) return;
    m_handingBack = true;
    m_peak = sessions;
    if (!m_actions.handBack()) Failed("вернуть системе освобожденную память");
}

bool THeapReturn::Tick() {
    std::lock_guard guard(m_lock);
    if (!m_started || !m_handingBack) {
        m_leftNow = 0;
        return false;
    }
    if (std::exchange(m_leftNow, 0) > 0) {
        // What the leaving sessions freed inside the heaps, beyond what their frees trimmed.
        if (!m_actions.handBack()) Failed("вернуть системе освобожденную память");
        return true;
    }
    // What was freed after the last hand-back of the crowd (the threads that served it end, their
    // connections go, a moment after their sessions) is handed back once more before keeping.
    if (!m_actions.handBack()) Failed("вернуть системе освобожденную память");
    m_handingBack = false;
    m_peak = m_sessions;
    if (!m_actions.keep()) Failed("снова сохранять освобожденную память для следующих чтений");
    return false;
}
