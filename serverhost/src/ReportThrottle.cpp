#include "ReportThrottle.h"

#include <algorithm>

bool TReportThrottle::Allow(const QString& key, qint64 nowMs) {
    std::lock_guard guard(m_lock);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) it = m_buckets.insert(key, TBucket{double(ReportBurst), nowMs});
    TBucket& bucket = *it;
    const qint64 elapsed = std::max<qint64>(0, nowMs - bucket.lastMs);
    bucket.tokens = std::min(double(ReportBurst), bucket.tokens + double(elapsed) / double(ReportIntervalMs));
    bucket.lastMs = std::max(bucket.lastMs, nowMs);
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}
