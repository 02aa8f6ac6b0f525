#pragma once
// TRefusalLog: the log lines of what the server refuses a logged-in user again and again (a
// message over the rate, a Public file over the quota, an error report too many). A client in a
// loop would otherwise write a line per call, thousands a second, into the log and the journal:
// each user and kind of refusal gets at most one line per interval, and the line that goes out
// after a quiet spell tells how many were left out since the last one. Times come from the
// caller's clock (monotonic milliseconds). Safe to call from several threads.

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

class TRefusalLog {
public:
    using TClock = std::function<qint64()>;
    static constexpr qint64 DefaultIntervalMs = 1000;
    // Users and kinds remembered at once; past it the quiet ones are forgotten.
    static constexpr int MemoryLimit = 4096;

    explicit TRefusalLog(TClock clock = {}, qint64 intervalMs = DefaultIntervalMs);

    // The line to write for a refusal of `kind` to the user `userKey` (his ID) that the log
    // would show as `line`; nothing when one of the same user and kind went out within the
    // interval (it is counted for the next line).
    std::optional<QString> Line(const QString& userKey, const QString& kind, const QString& line);
    // Line, written to the server's log.
    void Write(const QString& userKey, const QString& kind, const QString& line);

private:
    struct TEntry {
        qint64 lastMs = 0;
        int suppressed = 0;
    };
    TClock m_clock;
    const qint64 m_intervalMs;
    std::mutex m_lock; // guards m_entries
    QHash<QString, TEntry> m_entries;
};

// The server's one log of refusals.
TRefusalLog& ServerRefusalLog();
