// The session's file methods: files of the server's folders read, written and deleted, module
// files registered, file descriptions compared, streams by URL, and what the server tells of
// its database connections. Every file name a client sends goes through TServerFiles, so it
// stays inside the folder of its kind; file contents travel protected with the session's key
// when the client asked for it at login ("CipherFiles", "CompressionFiles").

#include "QzQuarvoServer2.h"

#include "RDMSharedObject.h"
#include "ServerFiles.h"
#include "SessionLock.h"
#include "SessionValues.h"
#include "SettingsSecrets.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/FileNames.h>
#include <corelib/GuidForms.h>
#include <corelib/IniFiles.h>
#include <corelib/OwnerOnlyFile.h>
#include <corelib/QzCiphers.h>
#include <corelib/QzParams.h>
#include <registry/Registry.h>
#include <rpc/Dispatch.h>
#include <sqldb/ConnectionString.h>
#include <srvcore/QzAppServerModuleObject.h>

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray BytesOf(const Variant& data) {
    if (data.IsEmptyOrNull()) return {};
    if (!data.IsByteArray())
        throw EServerFileError(QStringLiteral("Данные файла должны быть массивом байтов"));
    return data.Bytes();
}

QString FileNameValue(const RegKey& key) {
    const auto value = key.Value(QStringLiteral("FileName"));
    return value && (value->Type == rdString || value->Type == rdExpandString) ? value->Text : QString();
}

} // namespace

TServerFiles TQzQuarvoServer2::Files() const {
    return TServerFiles(m_shared ? m_shared->Settings().Socket.TlsKeyFile : QString());
}

bool TQzQuarvoServer2::IsAdminSession() {
    return CheckAdmin(false);
}

Variant TQzQuarvoServer2::ProtectFile(const Variant& data) {
    return QzEncryptVarData(data, m_packetKey, std::uint8_t(ClientInfoInt("CipherFiles") != 0 ? 1 : 0),
                            std::uint8_t(std::clamp(ClientInfoInt("CompressionFiles"), 0, 3)));
}

Variant TQzQuarvoServer2::UnprotectFile(const Variant& data) {
    return QzDecryptVarData(data, m_packetKey, std::uint8_t(ClientInfoInt("CipherFiles") != 0 ? 1 : 0),
                            std::uint8_t(std::clamp(ClientInfoInt("CompressionFiles"), 0, 3)));
}

void TQzQuarvoServer2::Refuse(const std::exception& e) {
    RaiseFailure(ExcepInfoFromException(e).description);
}

// Files --------------------------------------------------------------------------------------------

bool TQzQuarvoServer2::GetFile(int fileDir, const QString& fileName, Variant& fileData, int& age) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    const bool admin = IsAdminSession();
    try {
        if (fileName.contains(u'*') || fileName.contains(u'?')) {
            const QStringList names = TServerFiles::ListNames(
                Files().Resolve(fileDir, fileName, TServerFileUse::fuList, admin), TServerFiles::Folder(fileDir));
            if (names.isEmpty()) return false;
            fileData = StringArray(names);
            return true;
        }
        const TServerFiles files = Files();
        const QString path = files.Resolve(fileDir, fileName, TServerFileUse::fuReadBlanked, admin);
        if (!QFileInfo(path).isFile()) return false;
        if (age == -1) return true;
        age = TServerFiles::FileDate(path);
        QByteArray bytes = ReadFileOrCopy(path);
        // Only the administrator gets this far with a settings file, and never its secrets.
        if (files.IsSettingsFile(path)) bytes = BlankSettingsSecrets(bytes);
        fileData = ProtectFile(Variant::FromBytes(bytes));
        return true;
    } catch (const EServerFileError& e) {
        Refuse(e);
    }
    return false;
}

// A file that cannot be opened as it is (held by a writer) is read through a copy of its own.
QByteArray TQzQuarvoServer2::ReadFileOrCopy(const QString& path) {
    try {
        return TServerFiles::ReadBytes(path);
    } catch (const EServerFileError& e) {
        WriteServerLog(QStringLiteral("dmServer GetFile: ") + e.Message());
    }
    const QFileInfo info(path);
    const QString copy = info.path() + QStringLiteral("/~") + info.fileName();
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        throw EServerFileError(QStringLiteral("Не удается прочитать файл \"%1\"").arg(info.fileName()));
    QByteArray bytes;
    try {
        bytes = TServerFiles::ReadBytes(copy);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    if (QFile file(copy); !file.remove())
        WriteServerLog(QStringLiteral("dmServer GetFile-Delete: ") + file.errorString());
    return bytes;
}

bool TQzQuarvoServer2::PutFile(int fileDir, const QString& fileName, const Variant& fileData) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    if (fileDir != fdPublic) CheckAdmin(true);
    try {
        // A catalog is one file of the catalogs folder, named as a user may type a name.
        if (fileDir == fdContents) TServerFiles::CheckTypedName(fileName);
        const bool admin = IsAdminSession();
        const TServerFiles files = Files();
        const QString path = files.Resolve(fileDir, fileName, TServerFileUse::fuWrite, admin);
        QByteArray bytes = BytesOf(UnprotectFile(fileData));
        if (fileDir == fdContents) {
            WriteCatalog(fileName, path, bytes);
            return true;
        }
        // A settings file came out with its secrets blanked: those left blank stay as stored, and
        // the file stays its owner's alone.
        if (files.IsSettingsFile(path)) {
            if (QFileInfo(path).isFile()) bytes = KeepBlankSettingsSecrets(bytes, TServerFiles::ReadBytes(path));
            try {
                RestrictToOwner(path);
            } catch (const std::exception& e) {
                throw EServerFileError(ExcepInfoFromException(e).description);
            }
        }
        // What users write to Public counts against their quota; the administrator has none.
        if (fileDir == fdPublic && !admin && m_shared->PublicFiles())
            m_shared->PublicFiles()->Write(GUIDToString(m_userInfo.UserID), m_userInfo.UserName, path, bytes);
        else
            TServerFiles::WriteBytes(path, bytes);
        return true;
    } catch (const EServerFileError& e) {
        Refuse(e);
    }
    return false;
}

// A catalog is written only by the session that holds its lock, as the catalog editor takes it
// (the name in upper case): an editor whose catalog was taken over by another console, or whose
// lock the administrator released, cannot overwrite what the catalog's editor now saves. The lock
// is held for the whole write, so a release on its way meets either nothing written or the whole
// file.
void TQzQuarvoServer2::WriteCatalog(const QString& fileName, const QString& path, const QByteArray& bytes) {
    const QString lockName = fileName.toUpper();
    const auto holder = m_shared->WriteHeld(lockName, m_userInfo.UserID, m_rdmid,
                                            [&] { TServerFiles::WriteBytes(path, bytes); });
    if (holder) {
        QString text;
        if (holder->Nobody())
            text =
                QStringLiteral("Приложение %1 не открыто для редактирования в этом сеансе (блокировка снята "
                               "или не была взята): сохранение отклонено.")
                    .arg(fileName);
        else if (holder->sameUser)
            text = QStringLiteral("Приложение %1 открыто для редактирования в другом сеансе пользователя %2: "
                                  "сохранение отклонено.")
                       .arg(fileName, holder->userName);
        else
            text = QStringLiteral(
                       "Приложение %1 открыто для редактирования пользователем %2: сохранение отклонено.")
                       .arg(fileName, holder->userName);
        WriteServerLog(QStringLiteral("dmServer PutFile: %1 (%2)").arg(text, m_userInfo.UserName));
        m_lastError = text;
        throw EOleException(text, E_LOCK_VIOLATION);
    }
    m_shared->CatalogFileWritten(QFileInfo(path).fileName());
    // The catalog's documents are served by this session at once: the administrator who saved a
    // catalog opens what he just added or changed without connecting again.
    RemakeDynamicModules();
}

bool TQzQuarvoServer2::SavePublicFile(const QString& fileName, const Variant& fileData) {
    return PutFile(fdPublic, fileName, fileData);
}

bool TQzQuarvoServer2::LoadPublicFile(const QString& fileName, Variant& fileData) {
    int age = 0;
    return GetFile(fdPublic, fileName, fileData, age);
}

bool TQzQuarvoServer2::DelFile(int fileDir, const QString& fileName) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    CheckAdmin(true);
    try {
        const QString path = Files().Resolve(fileDir, fileName, TServerFileUse::fuWrite, true);
        if (!QFileInfo(path).isFile()) return false;
        QFile file(path);
        if (!file.remove())
            throw EServerFileError(
                QStringLiteral("Не удается удалить файл \"%1\": %2").arg(fileName, file.errorString()));
        if (fileDir == fdPublic && m_shared->PublicFiles()) m_shared->PublicFiles()->Forget(path);
        return true;
    } catch (const EServerFileError& e) {
        Refuse(e);
    }
    return false;
}

// Answers whether the server's copy is the one the client describes. Asked before login too, so
// only the open folder kinds can be compared then.
bool TQzQuarvoServer2::CheckFileInfo(int fileDir, const QString& fileName, int version, int age, int checkSum,
                                     int fileInfoStates) {
    const bool admin = LoggedIn() && IsAdminSession();
    try {
        Files().Resolve(fileDir, fileName, TServerFileUse::fuRead, admin);
    } catch (const EServerFileError& e) {
        throw Exception(e.Message());
    }
    quint32 fileVersion = 0, fileAge = 0, fileSum = 0;
    if (!DeskClientSettings().GetFileInfo(TQzFileDir(fileDir), fileName, fileVersion, fileAge, fileSum,
                                          TQzFileInfoStates::fromInt(fileInfoStates & 7)))
        return false;
    return fileVersion == quint32(version) && fileAge == quint32(age) && fileSum == quint32(checkSum);
}

QString TQzQuarvoServer2::GetUpdateFileName(const QString& id) {
    if (!LoggedCheck()) return QString();
    // The ID names one key below the bases: a path of keys is no ID.
    if (id.isEmpty() || id.contains(u'\\') || id.contains(u'/')) return QString();
    try {
        const RegKey machine(HKEY_LOCAL_MACHINE);
        for (int base : {4, 3}) {
            const RegKey key =
                machine.Open(TDeskClientSettings::GetRegistryBase(base).mid(1) + u'\\' + id, true);
            if (key.IsOpen()) return FileNameValue(key);
        }
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer GetUpdateFileName: ") +
                       ExcepInfoFromException(e).description);
    }
    return QString();
}

int TQzQuarvoServer2::GetSQLDialect(const QString& connection) {
    try {
        TMemIniFile ini(DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile)));
        return ini.ReadInteger(connection, QStringLiteral("SQLDialect"), 0);
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer GetSqlDialect: ") + ExcepInfoFromException(e).description);
        return 0;
    }
}

// Only the engine's name leaves the server, never the connection string it is read from.
QString TQzQuarvoServer2::GetSQLEngine(const QString& connection) {
    if (!LoggedCheck()) return QString();
    try {
        TMemIniFile ini(DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile)));
        if (!ini.SectionExists(connection)) return QString();
        const TConnectionString text(ini.ReadString(connection, QStringLiteral("ConnectionString"), QString()));
        return SqlEngineName(text.Engine());
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer GetSQLEngine: ") + connection + QStringLiteral(": ") +
                       ExcepInfoFromException(e).description);
        return QString();
    }
}

// Only the names of the connections leave the server: their connection strings hold passwords.
Variant TQzQuarvoServer2::GetDBConnectionNames() {
    if (!LoggedCheck()) return Variant();
    TMemIniFile ini(DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile)));
    QStringList names;
    ini.ReadSections(names);
    return StringArray(names);
}

// The password never leaves the server, nor the user it belongs to: a client that must log in
// to mail learns that it must, and fails there.
Variant TQzQuarvoServer2::GetSMTPSettings() {
    if (!LoggedCheck() || !m_shared) return Variant();
    const TServerHostSMTPSettings& smtp = m_shared->Settings().SMTP;
    if (smtp.Host.isEmpty()) return StringArray({});
    return StringArray({QStringLiteral("[SMTP]"), QStringLiteral("Host=") + smtp.Host,
                        QStringLiteral("Port=%1").arg(smtp.Port), QStringLiteral("FromAddress=") + smtp.FromAddress,
                        QStringLiteral("Authentication=%1").arg(smtp.Authentication ? 1 : 0)});
}

bool TQzQuarvoServer2::GetURLStream(const QString& url, Variant& stream) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    for (auto& entry : m_modules)
        if (entry.second->GetURLStream(url, stream)) return true;
    // No module serves it: a file named by the URL without its query, of the public folder, or
    // of the help folder for the site's own pages (FileNames.h).
    TQzParams params;
    QString base;
    try {
        ParseURLParams(url, &params, base);
    } catch (const std::exception& e) {
        RaiseFailure(ExcepInfoFromException(e).description);
    }
    QByteArray bytes;
    try {
        const QString sitePage = SiteHelpUrlPage(base);
        const QString path =
            base.isEmpty() ? QString()
            : sitePage.isEmpty()
                ? Files().Resolve(fdPublic, base, TServerFileUse::fuRead, IsAdminSession())
                : Files().Resolve(fdHelp, sitePage, TServerFileUse::fuRead, IsAdminSession());
        if (!path.isEmpty() && QFileInfo(path).isFile()) bytes = TServerFiles::ReadBytes(path);
    } catch (const EServerFileError& e) {
        Refuse(e);
    }
    stream = ProtectFile(Variant::FromBytes(bytes));
    return true;
}

// Business-module files ------------------------------------------------------------------------------

// Writes the files that have content (`fileName` + their extension, inside `folder`) and
// registers `fileName` + `extension` under the registered name in the section of the session's
// connect name. Runs inside the session lock, for the administrator.
bool TQzQuarvoServer2::RegisterModuleFiles(const QString& registeredName, const QString& fileName,
                                           const QString& folder, const QString& extension,
                                           const std::vector<std::pair<QString, Variant>>& files) {
    try {
        for (const auto& [ext, data] : files)
            if (const QByteArray bytes = BytesOf(data); !bytes.isEmpty())
                TServerFiles::WriteBytes(TServerFiles::ResolveIn(folder, fileName + ext), bytes);
        if (registeredName.isEmpty()) return false;
        TServerFiles::ResolveIn(folder, fileName + extension);
    } catch (const EServerFileError& e) {
        Refuse(e);
    }
    m_shared->Lock();
    try {
        const bool written =
            m_shared->Settings().RegisterModule(m_userInfo.ConnectName, registeredName, fileName + extension);
        m_shared->Unlock();
        return written;
    } catch (...) {
        m_shared->Unlock();
        throw;
    }
}

bool TQzQuarvoServer2::RegisterTextDataModule(const QString& registeredName, const QString& fileName,
                                              const Variant& pas, const Variant& dfm) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    CheckAdmin(true);
    const auto text = [](const Variant& lines) {
        const QStringList list = StringsOf(lines);
        return list.isEmpty() ? Variant() : Variant::FromBytes((list.join(u'\n') + u'\n').toUtf8());
    };
    return RegisterModuleFiles(registeredName, fileName, DeskClientSettings().GetCommonFullPath(0),
                               QStringLiteral(".PAS"),
                               {{QStringLiteral(".PAS"), text(pas)}, {QStringLiteral(".DFM"), text(dfm)}});
}

bool TQzQuarvoServer2::RegisterDataModule(const QString& registeredName, const QString& fileName,
                                          const Variant& pas, const Variant& dfm) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    CheckAdmin(true);
    return RegisterModuleFiles(registeredName, fileName, DeskClientSettings().GetCommonFullPath(0),
                               QStringLiteral(".PAS"),
                               {{QStringLiteral(".PAS"), pas}, {QStringLiteral(".DFM"), dfm}});
}

bool TQzQuarvoServer2::RegisterDLLModule(const QString& registeredName, const QString& fileName,
                                         const Variant& file) {
    if (!LoggedCheck()) return false;
    TSessionLock lock(*this);
    CheckAdmin(true);
    return RegisterModuleFiles(registeredName, fileName, DeskClientSettings().GetBinPath(),
                               QStringLiteral(".DLL"), {{QStringLiteral(".DLL"), file}});
}
