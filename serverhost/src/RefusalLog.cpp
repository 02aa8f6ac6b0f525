#include "RefusalLog.h"

#include "ServerLog.h"

#include <QDeadlineTimer>

TRefusalLog::TRefusalLog(TClock clock, qint64 intervalMs)
    : m_clock(clock ? std::move(clock) : TClock([] { return QDeadlineTimer::current().deadline(); })),
      m_intervalMs(std::max<qint64>(intervalMs, 1)) {}

std::optional<QString> TRefusalLog::Line(const QString& userKey, const QString& kind, const QString& line) {
    const qint64 now = m_clock();
    const QString key = kind + u'\n' + userKey;
    int suppressed = 0;
    {
        std::lock_guard guard(m_lock);
        auto it = m_entries.find(key);
        if (it != m_entries.end() && now - it->lastMs < m_intervalMs) {
            ++it->suppressed;
            return std::nullopt;
        }
        if (it == m_entries.end()) {
            if (m_entries.size() >= MemoryLimit) {
                // Those quiet for an interval would be written at once anyway; their left-out
                // count goes with them.
                m_entries.removeIf(
                    [&](const auto& entry) { return now - entry.value().lastMs >= m_intervalMs; });
            }
            it = m_entries.insert(key, TEntry{});
        }
        suppressed = it->suppressed;
        *it = TEntry{now, 0};
    }
    if (suppressed == 0) return line;
    return line + QStringLiteral(" (таких же отказов не записано с предыдущей строки: %1)").arg(suppressed);
}

void TRefusalLog::Write(const QString& userKey, const QString& kind, const QString& line) {
    if (const auto text = Line(userKey, kind, line)) WriteServerLog(*text);
}

TRefusalLog& ServerRefusalLog() {
    static TRefusalLog log;
    return log;
}
