/*
 * Turns a folder kind and a name sent by a client into a path on the server, and reads, writes,
 * dates and lists files by path. Resolve tests the kind, the caller's rights, the text of the
 * name, its real location on disk and last whether the file is secret; the first failure raises
 * the refusal. ReadBytes, WriteBytes and FileDate take their path as given, so a name from a
 * client has to go through Resolve or ResolveIn first. An object's only state is the real paths of
 * secret files, gathered once when it is made.
 */
#include "ServerFiles.h"

#include "ServerLog.h"
#include "ServerTls.h"

#include <corelib/FileNames.h>
#include <corelib/Files.h>
#include <srvcore/ServerErrorTexts.h>
#include <variant/SaveFileCommit.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString SBadFileName = QStringLiteral("Недопустимое имя файла \"%1\"");
const QString SBadFolder = QStringLiteral("Папка этого вида недоступна клиентам сервера");
const QString SSecretFile = QStringLiteral("Файл \"%1\" сервер не передает");

// Files that hold the server's secrets, by name in any folder.
const QStringList SettingsNames{QStringLiteral("ServerHost.ini"), QStringLiteral("dbconnect.ini")};
// SyncServer's settings hold the passwords of other sites' accounts.
const QStringList SecretNames = SettingsNames + QStringList{DefaultKeyFileName, QStringLiteral("SyncServer.ini")};

// A client reads which file failed and why in words of its own; the server's paths and the
// system's own text go to the server's log.
const QString SCantOpen = QStringLiteral("Не удается открыть файл \"%1\": %2");
const QString SCantRead = QStringLiteral("Ошибка чтения файла \"%1\": %2");
const QString SCantWrite = QStringLiteral("Ошибка записи файла \"%1\": %2");
// Has no place for a reason, unlike the texts above, because a folder that cannot be made leaves
// no file object to ask for its error.
const QString SCantMakeFolder = QStringLiteral("Ошибка записи файла \"%1\": не удается создать его папку");

QString FileErrorReason(const QFileDevice& file) {
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет прав доступа");
    case QFileDevice::ResourceError:
        return QStringLiteral("недостаточно места или других ресурсов сервера");
    case QFileDevice::ReadError:
        return QStringLiteral("ошибка чтения с диска");
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи на диск");
    default:
        return QStringLiteral("файл недоступен на сервере");
    }
}

// `text` must hold both %1 and %2. The two-argument arg fills them in one pass, so a file named
// "a%2.txt" is shown as it is and not filled with the reason.
[[noreturn]] void RaiseFileError(const QString& text, const QString& path, const QFileDevice& file) {
    WriteServerLog(QStringLiteral("ServerFiles: %1: %2").arg(path, file.errorString()));
    throw EServerFileError(text.arg(QFileInfo(path).fileName(), FileErrorReason(file)));
}

bool HasMask(const QString& text) {
    return text.contains(u'*') || text.contains(u'?');
}

// The name as a relative path without "..", "\" read as "/".
QString CheckedName(const QString& name) {
    QString relative = name;
    relative.replace(u'\\', u'/');
    // Only a whole part equal to ".." is refused: "a..b" passes, while "a/../b" fails even though
    // it would stay inside. The backslashes are replaced first, or "..\x" would pass as a single
    // part.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.split(u'/').contains(u".."))
        throw EServerFileError(SBadFileName.arg(name));
    return relative;
}

// Both paths must be canonical. The added "/" keeps "/srv/data2" from counting as inside
// "/srv/data"; an empty path, which is what a missing file gives, is not inside.
bool IsInside(const QString& realFolder, const QString& realPath) {
    return realPath == realFolder || realPath.startsWith(realFolder + u'/');
}

// The path stays inside the folder once links are followed: its nearest part that exists must
// lie inside the folder's real location, and no part may be a link that leads nowhere (writing
// through it would make a file wherever it points).
void CheckRealLocation(const QString& folder, const QString& path, const QString& name) {
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty()) return; // nothing exists below a folder that does not exist
    const QString top = DeleteBackslash(folder);
    // Climbs from the full path towards the folder, because a missing file has no canonical path
    // to compare. For "/srv/forms/a/b.txt" where only "a" exists, "b.txt" is passed over and "a"
    // decides. When nothing below the folder exists yet, the loop ends without a refusal.
    for (QString probe = path; probe.size() > top.size(); probe = QFileInfo(probe).path()) {
        const QFileInfo info(probe);
        if (info.isSymLink() && !info.exists()) throw EServerFileError(SBadFileName.arg(name));
        if (info.exists()) {
            if (!IsInside(realFolder, info.canonicalFilePath()))
                throw EServerFileError(SBadFileName.arg(name));
            return;
        }
    }
}

// The entry `path` names as its folder spells it: names are looked up ignoring case when no entry
// has the name exactly.
QString AsTheFolderSpellsIt(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for one that leads nowhere, so such a link is recognised
    // separately and returned as it is, for CheckRealLocation to refuse.
    if (info.exists() || info.isSymLink()) return path;
    const QDir folder(info.path());
    // Only the last part is matched ignoring case; the folders before it must be spelled as on
    // disk. "Sub/FILE.txt" finds "file.txt" in "Sub", but does not find a folder named "sub".
    for (const QString& entry :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0) return folder.filePath(entry);
    return path;
}

QString RealPath(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

TServerFiles::TServerFiles(const QString& keyFile) {
    const TDeskClientSettings& settings = DeskClientSettings();
    QStringList candidates{settings.GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile)),
                           settings.GetBinPath() + DefaultKeyFileName};
    if (!keyFile.isEmpty())
        candidates << (QDir::isAbsolutePath(keyFile) ? keyFile : settings.GetBinPath() + keyFile);
    // Files that do not exist at this moment have an empty real path and are left out, so an empty
    // path cannot match in IsSecretFile.
    for (const QString& candidate : candidates)
        if (const QString real = RealPath(candidate); !real.isEmpty()) m_secretPaths << real;
    // Relies on the connections file being the first candidate.
    m_connectionsPath = RealPath(candidates.first());
}

// Names the open kinds and leaves the rest to the default, so a kind added to the enumeration is
// the administrator's until it is listed here.
bool TServerFiles::IsAdminKind(TQzFileDir kind) {
    switch (kind) {
    case fdAppData:
    case fdHelp:
    case fdPublic:
    case fdReports:
    case fdSchemes:
    case fdForms:
        return false;
    default:
        return true;
    }
}

// The spelling on disk is settled before the location is checked, since the entry found in another
// letter case may itself be a link. The result is the path inside the folder, with links not
// replaced by their targets.
QString TServerFiles::ResolveIn(const QString& folder, const QString& name) {
    const QString relative = CheckedName(name);
    if (HasMask(relative)) throw EServerFileError(SBadFileName.arg(name));
    const QString path = AsTheFolderSpellsIt(AddBackslash(folder) + relative);
    CheckRealLocation(folder, path, name);
    return path;
}

void TServerFiles::CheckTypedName(const QString& name) {
    if (!IsPlainTypedFileName(name)) throw EServerFileError(SBadFileName.arg(name));
}

QString TServerFiles::Resolve(int kind, const QString& name, TServerFileUse use, bool admin) const {
    // The number is tested before the cast, with fdUnits and fdForms as the ends of the range; a
    // kind added outside them would be refused here and in Folder.
    if (kind < fdUnits || kind > fdForms || kind == fdSystem) throw EServerFileError(SBadFolder);
    const auto fileDir = TQzFileDir(kind);
    // Comes before the folder lookup, so a plain user gets the same refusal whether or not the
    // folder is set.
    if (IsAdminKind(fileDir) && !admin) throw EServerFileError(SAdminOnly);
    const QString folder = DeskClientSettings().GetPaths(fileDir);
    if (folder.isEmpty()) throw EServerFileError(SBadFolder);
    const QString relative = CheckedName(name);
    if (use != TServerFileUse::fuList) {
        const QString path = ResolveIn(folder, relative);
        // Blanked reading lifts the secret check only for the administrator and only for the
        // settings files: "dbconnect.ini" passes, while "SyncServer.ini" and the key file are
        // still refused. The caller must then do the blanking, as nothing here changes the
        // content.
        const bool blanked = use == TServerFileUse::fuReadBlanked && admin && IsSettingsFile(path);
        if (use != TServerFileUse::fuWrite && !blanked && IsSecretFile(path))
            throw EServerFileError(SSecretFile.arg(name));
        return path;
    }
    // A mask: only its last part may hold "*" and "?"; the folder part must stay inside.
    const qsizetype slash = relative.lastIndexOf(u'/');
    const QString dirPart = slash < 0 ? QString() : relative.left(slash);
    if (HasMask(dirPart)) throw EServerFileError(SBadFileName.arg(name));
    const QString dir = dirPart.isEmpty() ? folder : ResolveIn(folder, dirPart);
    return AddBackslash(dir) + relative.mid(slash + 1);
}

// The name alone is enough, in any folder and even for a missing file. The real path then catches
// a link under another name and a key file configured with a name of its own.
bool TServerFiles::IsSecretFile(const QString& path) const {
    const QFileInfo info(path);
    for (const QString& secret : SecretNames)
        if (info.fileName().compare(secret, Qt::CaseInsensitive) == 0) return true;
    const QString real = info.canonicalFilePath();
    return !real.isEmpty() && m_secretPaths.contains(real);
}

bool TServerFiles::IsSettingsFile(const QString& path) const {
    const QFileInfo info(path);
    for (const QString& settings : SettingsNames)
        if (info.fileName().compare(settings, Qt::CaseInsensitive) == 0) return true;
    const QString real = info.canonicalFilePath();
    // Both paths are empty when neither file exists; without the first test any missing file would
    // pass for the connections file.
    return !real.isEmpty() && real == m_connectionsPath;
}

QStringList TServerFiles::ListNames(const QString& maskPath, const QString& folder) {
    QStringList names;
    GetFileNames(names, maskPath, faReadOnly | faArchive);
    if (folder.isEmpty()) return names;
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString dir = QFileInfo(maskPath).path();
    // Only links need the check, as a plain entry lies in the listed folder itself. When `folder`
    // does not exist, every link is dropped.
    names.removeIf([&](const QString& name) {
        const QFileInfo entry(dir + u'/' + name);
        return entry.isSymLink() && (realFolder.isEmpty() || !IsInside(realFolder, entry.canonicalFilePath()));
    });
    return names;
}

// Gives an empty string where Resolve raises, and does not check the administrator's right.
QString TServerFiles::Folder(int kind) {
    if (kind < fdUnits || kind > fdForms || kind == fdSystem) return QString();
    return DeskClientSettings().GetPaths(TQzFileDir(kind));
}

int TServerFiles::FileDate(const QString& path) {
    return int(FileAge(path));
}

QByteArray TServerFiles::ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) RaiseFileError(SCantOpen, path, file);
    QByteArray bytes = file.readAll();
    // readAll reports no failure of its own and may return only part of the file, so the error
    // state is asked before the bytes are used.
    if (file.error() != QFile::NoError) RaiseFileError(SCantRead, path, file);
    return bytes;
}

void TServerFiles::WriteBytes(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    // QSaveFile does not open over an existing file that is not writable, so the owner's write
    // right is added first. The result is not tested here; if the right is still missing, the save
    // below reports it.
    if (info.exists() && !info.isWritable())
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    // QSaveFile puts its temporary file next to the target, so the folder has to exist before the
    // save.
    if (!CreateDirs(info.path())) {
        WriteServerLog(QStringLiteral("ServerFiles: не создана папка %1").arg(info.path()));
        throw EServerFileError(SCantMakeFolder.arg(info.fileName()));
    }
    QSaveFile file(path);
    if (!SaveWholeFile(file, bytes))
        RaiseFileError(SCantWrite, path, file);
}
