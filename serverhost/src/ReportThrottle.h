#pragma once
// How often one client may have the server mail an error report: a few at once, then one per
// interval, so that a client in a loop of errors cannot flood the mailbox. Each key (a user) has
// a bucket of ReportBurst reports that refills by one every ReportIntervalMs. Times are given
// by the caller (a monotonic clock in milliseconds), so that the rule does not depend on when it
// runs. Safe to call from several threads.

#include <QHash>
#include <QString>
#include <mutex>

class TReportThrottle {
public:
    static constexpr int ReportBurst = 5;
    static constexpr qint64 ReportIntervalMs = 60000;

    // Whether a report of `key` may go at `nowMs`; counts it when it may.
    bool Allow(const QString& key, qint64 nowMs);

private:
    struct TBucket {
        double tokens = ReportBurst;
        qint64 lastMs = 0;
    };
    std::mutex m_lock; // guards m_buckets
    QHash<QString, TBucket> m_buckets;
};
