#pragma once
// TPublicFiles: the space that users' files take in the Public folder, which every logged-in
// user may write. The server keeps who wrote each file last, in "PublicOwners.json" of the
// system-data folder (the administrator's, never handed to clients): a JSON object of the file's
// path inside Public → the writer's user ID. A user's files together may take `quotaBytes` and
// number `maxFiles`, empty ones included (0: no limit).
//
// Each user's bytes and files are running totals, so that a write costs the same at the first
// file and at the thousandth: a file counts at the size it was written with, a file that another
// means deleted or replaced is found when its writer would be refused (only his own files are
// looked at again then) and at the next start. The owners file is not rewritten on every write:
// each write or forget appends one line to the journal beside it ("PublicOwners.json.journal",
// one JSON object {"path": …, "owner": …} a line, an empty owner for a forgotten file), and the
// journal is folded into the owners file once it holds as many lines as the owners file has
// files (at least JournalFoldLines), so that saving costs a bounded share of each write. A torn
// last line (the server stopped in the middle) is skipped. Files put there by other means
// belong to nobody.

#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>

class TPublicFiles {
public:
    static constexpr int JournalFoldLines = 256;

    // `folder`: the Public folder; `ownersFile`: where the writers are kept.
    TPublicFiles(qint64 quotaBytes, int maxFiles, QString folder, QString ownersFile);

    // Writes `bytes` as `path` (inside the folder) for the user `userName` (ID `userID`), unless
    // another user wrote that file (only the administrator, who does not come here, replaces
    // it), or the user's files would then take more than the quota or number more than the
    // limit: EServerFileError with the reason, which the server's log repeats with the user's
    // name (at most once a second per user, RefusalLog.h). A file of nobody's becomes the
    // writer's. Writes of every user go one at a time, so two cannot pass the check together.
    void Write(const QString& userID, const QString& userName, const QString& path, const QByteArray& bytes);
    // The file is gone (deleted by the administrator).
    void Forget(const QString& path);
    // Bytes the user's files take, and how many they are, as the running totals hold them.
    qint64 Used(const QString& userID);
    int Files(const QString& userID);
    qint64 Quota() const noexcept { return m_quota; }
    int MaxFiles() const noexcept { return m_maxFiles; }

private:
    struct TFile {
        QString owner;
        qint64 size = 0;
    };
    struct TTotal {
        qint64 bytes = 0;
        QSet<QString> keys; // the user's files
    };
    void Load();
    void LoadJournal();
    // The file of `key` belongs to `owner` (empty: to nobody) at `size`; the totals follow.
    void Record(const QString& key, const QString& owner, qint64 size);
    // Looks at the user's files on disk again: the totals drop what is gone or shrank.
    void Recount(const QString& userID);
    void Journal(const QString& key, const QString& owner);
    void Fold();
    QString Key(const QString& path) const;
    QString JournalFile() const { return m_ownersFile + QStringLiteral(".journal"); }
    void Refuse(const QString& userID, const QString& userName, const QString& reason) const;

    const qint64 m_quota;
    const int m_maxFiles;
    const QString m_folder;
    const QString m_ownersFile;
    std::mutex m_lock; // guards everything below and the writes
    bool m_loaded = false;
    QHash<QString, TFile> m_files;   // path inside the folder → its writer and size
    QHash<QString, TTotal> m_totals; // user ID → his files together
    int m_journalLines = 0;
};
