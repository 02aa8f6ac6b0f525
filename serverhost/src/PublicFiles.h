#pragma once
// TPublicFiles: the space that users' files take in the Public folder, which every logged-in
// user may write. The server keeps who wrote each file last, in "PublicOwners.json" of the
// system-data folder (the administrator's, never handed to clients): a JSON object of the file's
// path inside Public → the writer's user ID. A user's files together may take `quotaBytes`
// (0: no limit); a file is counted at its size on disk, so a file deleted or replaced by
// another means stops counting for its writer, and the record of a file that is gone is dropped
// at the next write. Files put there by other means belong to nobody.

#include <QHash>
#include <QString>
#include <mutex>

class TPublicFiles {
public:
    // `folder`: the Public folder; `ownersFile`: where the writers are kept.
    TPublicFiles(qint64 quotaBytes, QString folder, QString ownersFile);

    // Writes `bytes` as `path` (inside the folder) for `userID`, unless the user's files would
    // then take more than the quota: EServerFileError with the reason. Writes of every user go
    // one at a time, so two cannot pass the check together.
    void Write(const QString& userID, const QString& path, const QByteArray& bytes);
    // The file is gone (deleted by the administrator).
    void Forget(const QString& path);
    // Bytes the user's files take now.
    qint64 Used(const QString& userID);
    qint64 Quota() const noexcept { return m_quota; }

private:
    void Load();
    void Save();
    QString Key(const QString& path) const;
    qint64 UsedLocked(const QString& userID, const QString& except);

    const qint64 m_quota;
    const QString m_folder;
    const QString m_ownersFile;
    std::mutex m_lock; // guards m_owners and the writes
    bool m_loaded = false;
    QHash<QString, QString> m_owners; // path inside the folder → user ID
};
