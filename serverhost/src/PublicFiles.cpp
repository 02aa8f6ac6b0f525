/*
 * Records which user wrote each file of a shared folder and holds every user to a quota of bytes
 * and a number of files. The books are two hashes under one mutex, files by key and totals by
 * owner, filled from disk on first use. On disk they are an owners file plus a journal of later
 * changes; Load replays the journal over the owners file, and Fold merges the two. Write checks
 * the books, stores the file, then updates the books and the journal, in that order.
 */
#include "PublicFiles.h"

#include "RefusalLog.h"
#include "ServerFiles.h"
#include "ServerLog.h"

#include <variant/SaveFileCommit.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 MB = 1024 * 1024;
const QString PathKey = QStringLiteral("path");
const QString OwnerKey = QStringLiteral("owner");

void Log(const QString& text) {
    WriteServerLog(QStringLiteral("dmServer PublicFiles: ") + text);
}

void KeepToOwner(const QString& file) {
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        Log(QStringLiteral("права файла %1 не изменены").arg(file));
}

} // namespace

TPublicFiles::TPublicFiles(qint64 quotaBytes, int maxFiles, QString folder, QString ownersFile)
    : m_quota(std::max<qint64>(quotaBytes, 0)), m_maxFiles(std::max(maxFiles, 0)), m_folder(std::move(folder)),
      m_ownersFile(std::move(ownersFile)) {}

// Keys are relative to the folder, and Load and Recount turn them back into paths through the same
// folder.
QString TPublicFiles::Key(const QString& path) const {
    return QDir(m_folder).relativeFilePath(path);
}

// The one place that changes both hashes, so that totals stay equal to the sum of their files. The
// old entry is taken out before the new one goes in: a file growing from 200 to 300 bytes in a
// total of 500 gives 500 - 200 + 300 = 600. An empty owner only removes.
void TPublicFiles::Record(const QString& key, const QString& owner, qint64 size) {
    if (const auto it = m_files.constFind(key); it != m_files.constEnd()) {
        if (const auto total = m_totals.find(it->owner); total != m_totals.end()) {
            total->bytes -= it->size;
            total->keys.remove(key);
            if (total->keys.isEmpty()) m_totals.erase(total);
        }
        m_files.erase(it);
    }
    if (owner.isEmpty()) return;
    m_files.insert(key, TFile{owner, size});
    TTotal& total = m_totals[owner];
    total.bytes += size;
    total.keys.insert(key);
}

void TPublicFiles::Load() {
    if (m_loaded) return;
    // Set before reading, so a file that cannot be read is logged once and not tried again on each
    // call.
    m_loaded = true;
    QHash<QString, QString> owners;
    QFile file(m_ownersFile);
    if (file.exists()) {
        QJsonParseError error{};
        const QJsonDocument document =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
        if (document.isObject()) {
            const QJsonObject stored = document.object();
            for (auto it = stored.begin(); it != stored.end(); ++it)
                if (it.value().isString()) owners.insert(it.key(), it.value().toString());
        } else {
            // The writers are forgotten: their files then belong to nobody until written again.
            Log(QStringLiteral("файл %1 не прочитан: %2")
                    .arg(m_ownersFile, file.error() != QFile::NoError ? file.errorString() : error.errorString()));
        }
    }
    // Lines are replayed in the order they were written, so the last one for a key wins; an empty
    // owner cancels what the owners file or an earlier line said.
    QFile journal(JournalFile());
    if (journal.open(QIODevice::ReadOnly)) {
        while (!journal.atEnd()) {
            const QByteArray line = journal.readLine().trimmed();
            if (line.isEmpty()) continue;
            // Broken lines count too, so that the fold at the end of Load also clears a journal
            // that holds nothing else.
            ++m_journalLines;
            // A line cut short does not parse and gives an empty object, hence an empty key, and
            // is skipped below without losing the other lines.
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            const QString key = entry.value(PathKey).toString();
            if (key.isEmpty()) {
                Log(QStringLiteral("в файле %1 пропущена неполная строка").arg(JournalFile()));
                continue;
            }
            const QString owner = entry.value(OwnerKey).toString();
            if (owner.isEmpty())
                owners.remove(key);
            else
                owners.insert(key, owner);
        }
    } else if (journal.exists()) {
        Log(QStringLiteral("файл %1 не прочитан: %2").arg(JournalFile(), journal.errorString()));
    }
    // Each file is looked at once here: what is gone since is dropped, the rest counts at the
    // size it has now.
    const QDir folder(m_folder);
    bool dropped = false;
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
        const QFileInfo info(folder.filePath(it.key()));
        if (info.isFile())
            Record(it.key(), it.value(), info.size());
        else
            dropped = true;
    }
    // Starts with an empty journal when there was anything to merge; otherwise the owners file
    // already matches and is not rewritten.
    if (dropped || m_journalLines > 0) Fold();
}

void TPublicFiles::Recount(const QString& userID) {
    const auto total = m_totals.constFind(userID);
    if (total == m_totals.constEnd()) return;
    const QDir folder(m_folder);
    // A copy, because Record removes keys from the set being walked and erases the whole total
    // with its last key.
    const QSet<QString> keys = total->keys;
    for (const QString& key : keys) {
        const QFileInfo info(folder.filePath(key));
        if (!info.isFile()) {
            Record(key, QString(), 0);
            Journal(key, QString());
        } else if (info.size() != m_files.value(key).size) {
            // Not journaled: the journal keeps only path and owner, and sizes are read from disk
            // at each load.
            Record(key, userID, info.size());
        }
    }
}

// Call it after Record: the fold at its end writes out m_files, and then removes the journal with
// the line just added.
void TPublicFiles::Journal(const QString& key, const QString& owner) {
    QFile journal(JournalFile());
    // Asked before the open below, which creates the file; permissions are then set only once per
    // journal.
    const bool created = !journal.exists();
    const QByteArray line =
        QJsonDocument(QJsonObject{{PathKey, key}, {OwnerKey, owner}}).toJson(QJsonDocument::Compact) + '\n';
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append) || journal.write(line) != line.size()) {
        // The file written stays; only its writer is not kept past a restart.
        Log(QStringLiteral("файл %1 не записан: %2").arg(JournalFile(), journal.errorString()));
        return;
    }
    journal.close();
    if (created) KeepToOwner(JournalFile());
    // A fold rewrites every owner, so the threshold grows with the number of files: with 5000 of
    // them it takes at least 5000 lines, which keeps the average cost per change low.
    if (++m_journalLines >= std::max<qsizetype>(JournalFoldLines, m_files.size())) Fold();
}

// The owners file must be committed before the journal is removed. The other way round, a stop
// between the two steps would lose the changes held only in the journal.
void TPublicFiles::Fold() {
    QJsonObject owners;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it)
        owners.insert(it.key(), it->owner);
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(m_ownersFile).path());
    QSaveFile file(m_ownersFile);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(owners).toJson(QJsonDocument::Compact)) < 0 || !CommitSaveFile(file)) {
        // The journal is kept: it still holds what the owners file lacks.
        Log(QStringLiteral("файл %1 не записан: %2").arg(m_ownersFile, file.errorString()));
        return;
    }
    KeepToOwner(m_ownersFile);
    QFile journal(JournalFile());
    if (journal.exists() && !journal.remove()) {
        // Read again at the next start, it repeats what the owners file holds: no harm.
        Log(QStringLiteral("файл %1 не удален: %2").arg(JournalFile(), journal.errorString()));
        return;
    }
    // Reset only when the journal is really gone. After a failure the count stays, so the next
    // Journal call past the threshold tries the fold again.
    m_journalLines = 0;
}

// Answers from the books without looking at the disk again. value() gives an empty total for an
// unknown user, so the result is 0 and no entry is added.
qint64 TPublicFiles::Used(const QString& userID) {
    std::lock_guard guard(m_lock);
    Load();
    return m_totals.value(userID).bytes;
}

int TPublicFiles::Files(const QString& userID) {
    std::lock_guard guard(m_lock);
    Load();
    return int(m_totals.value(userID).keys.size());
}

// Does not return: it logs the reason and throws it to the client. Write calls it with the mutex
// held, which its guard releases as the exception leaves.
void TPublicFiles::Refuse(const QString& userID, const QString& userName, const QString& reason) const {
    ServerRefusalLog().Write(
        userID, QStringLiteral("PublicFiles"),
        QStringLiteral("dmServer PublicFiles: пользователь %1: %2").arg(userName, reason));
    throw EServerFileError(reason);
}

void TPublicFiles::Write(const QString& userID, const QString& userName, const QString& path,
                         const QByteArray& bytes) {
    std::lock_guard guard(m_lock);
    Load();
    const QString key = Key(path);
    if (const auto file = m_files.constFind(key); file != m_files.constEnd() && file->owner != userID) {
        // What one user keeps there for everyone (a page, a template) is not another's to change.
        if (QFileInfo(path).isFile())
            Refuse(userID, userName,
                   QStringLiteral("Файл \"%1\" не сохранен: этот файл папки Public сохранил другой "
                                  "пользователь. Заменить его может только Администратор")
                       .arg(key));
        // Gone by other means: its name is free again.
        Record(key, QString(), 0);
        Journal(key, QString());
    }
    // The file it replaces no longer counts.
    const auto after = [&] {
        // Works out the totals as they would be after this write. With 9 MB used, replacing an own
        // file of 3 MB by one of 5 MB gives 9 - 3 + 5 = 11 MB, and the number of files stays the
        // same.
        const TTotal& total = m_totals[userID];
        const bool own = total.keys.contains(key);
        return std::pair{total.bytes - (own ? m_files.value(key).size : 0) + bytes.size(),
                         qsizetype(total.keys.size()) + (own ? 0 : 1)};
    };
    const auto over = [&](const std::pair<qint64, qsizetype>& next) {
        // Reaching a limit exactly is allowed, and a limit of 0 is no limit.
        return (m_quota > 0 && next.first > m_quota) || (m_maxFiles > 0 && next.second > m_maxFiles);
    };
    if (over(after())) {
        // Files deleted or cut by other means count no more.
        Recount(userID);
        // Computed again, since the recount may have lowered the totals enough for the write to go
        // on.
        const auto next = after();
        if (m_quota > 0 && next.first > m_quota)
            Refuse(userID, userName,
                   QStringLiteral("Файл \"%1\" не сохранен: ваши файлы в папке Public заняли бы "
                                  "больше %2 МБ (занято %3 МБ)")
                       .arg(key)
                       .arg(double(m_quota) / MB, 0, 'f', 1)
                       .arg(double(m_totals[userID].bytes) / MB, 0, 'f', 1));
        if (m_maxFiles > 0 && next.second > m_maxFiles)
            Refuse(userID, userName,
                   QStringLiteral("Файл \"%1\" не сохранен: в папке Public может быть не больше %2 "
                                  "ваших файлов. Ненужные файлы удалит Администратор")
                       .arg(key)
                       .arg(m_maxFiles));
    }
    // The file is written first: if that throws, the books and the journal still describe the old
    // state.
    TServerFiles::WriteBytes(path, bytes);
    Record(key, userID, bytes.size());
    Journal(key, userID);
}

// Drops only the record of who wrote the file and does not touch the file itself. An unrecorded
// path returns early, so it adds no journal line.
void TPublicFiles::Forget(const QString& path) {
    std::lock_guard guard(m_lock);
    Load();
    const QString key = Key(path);
    if (!m_files.contains(key)) return;
    Record(key, QString(), 0);
    Journal(key, QString());
}
