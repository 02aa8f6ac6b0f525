#pragma once
// The log of a run: every line goes at once, with its time, to the standard output (the run has
// no window) and is kept; at the end the lines replace "SYNCSERVER.log" in the user's AppData
// folder. No password is ever a line of it.

#include <QString>
#include <QStringList>

inline const QString SyncLogFileName = QStringLiteral("SYNCSERVER.log");

class TTransitLog {
public:
    void Add(const QString& line);
    const QStringList& Lines() const noexcept { return m_lines; }
    // Writes the lines to `fileName` (the AppData folder's log when empty), replacing an older
    // log; the reason on failure, empty on success.
    QString Save(const QString& fileName = QString()) const;
    static QString DefaultFileName();

private:
    QStringList m_lines;
};

// The date and time as the run writes them into its lines.
QString TransitNow();
