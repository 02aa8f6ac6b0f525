#include "PublicFiles.h"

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

} // namespace

TPublicFiles::TPublicFiles(qint64 quotaBytes, QString folder, QString ownersFile)
    : m_quota(std::max<qint64>(quotaBytes, 0)), m_folder(std::move(folder)), m_ownersFile(std::move(ownersFile)) {}

QString TPublicFiles::Key(const QString& path) const {
    return QDir(m_folder).relativeFilePath(path);
}

void TPublicFiles::Load() {
    if (m_loaded) return;
    m_loaded = true;
    QFile file(m_ownersFile);
    if (!file.exists()) return;
    QJsonParseError error{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    if (!document.isObject()) {
        // The writers are forgotten: their files then belong to nobody until written again.
        WriteServerLog(QStringLiteral("dmServer PublicFiles: файл %1 не прочитан: %2")
                           .arg(m_ownersFile, file.error() != QFile::NoError ? file.errorString()
                                                                               : error.errorString()));
        return;
    }
    const QJsonObject owners = document.object();
    for (auto it = owners.begin(); it != owners.end(); ++it)
        if (it.value().isString()) m_owners.insert(it.key(), it.value().toString());
}

void TPublicFiles::Save() {
    QJsonObject owners;
    for (auto it = m_owners.constBegin(); it != m_owners.constEnd(); ++it)
        owners.insert(it.key(), it.value());
    QDir().mkpath(QFileInfo(m_ownersFile).path());
    QSaveFile file(m_ownersFile);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(owners).toJson(QJsonDocument::Compact)) < 0 || !CommitSaveFile(file)) {
        // The file written stays; only its writer is not recorded.
        WriteServerLog(
            QStringLiteral("dmServer PublicFiles: файл %1 не записан: %2").arg(m_ownersFile, file.errorString()));
        return;
    }
    if (!QFile::setPermissions(m_ownersFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        WriteServerLog(QStringLiteral("dmServer PublicFiles: права файла %1 не изменены").arg(m_ownersFile));
}

qint64 TPublicFiles::UsedLocked(const QString& userID, const QString& except) {
    qint64 used = 0;
    for (auto it = m_owners.begin(); it != m_owners.end();) {
        const QFileInfo info(QDir(m_folder).filePath(it.key()));
        if (!info.isFile()) {
            it = m_owners.erase(it);
            continue;
        }
        if (it.value() == userID && it.key() != except) used += info.size();
        ++it;
    }
    return used;
}

qint64 TPublicFiles::Used(const QString& userID) {
    std::lock_guard guard(m_lock);
    Load();
    return UsedLocked(userID, QString());
}

void TPublicFiles::Write(const QString& userID, const QString& path, const QByteArray& bytes) {
    std::lock_guard guard(m_lock);
    Load();
    const QString key = Key(path);
    if (m_quota > 0) {
        // The file it replaces no longer counts, whoever wrote it.
        const qint64 used = UsedLocked(userID, key);
        if (used + bytes.size() > m_quota)
            throw EServerFileError(QStringLiteral("Файл \"%1\" не сохранен: ваши файлы в папке Public заняли бы "
                                                  "больше %2 МБ (занято %3 МБ)")
                                       .arg(key)
                                       .arg(double(m_quota) / MB, 0, 'f', 1)
                                       .arg(double(used) / MB, 0, 'f', 1));
    }
    TServerFiles::WriteBytes(path, bytes);
    m_owners.insert(key, userID);
    Save();
}

void TPublicFiles::Forget(const QString& path) {
    std::lock_guard guard(m_lock);
    Load();
    if (m_owners.remove(Key(path)) > 0) Save();
}
