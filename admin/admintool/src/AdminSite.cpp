/*
 * Builds and frees the objects that work over one installation's files: the settings first, then
 * the security store, the catalog store, the counters with their script functions, and the
 * application catalogs. The constructor raises as soon as the settings file or one of the two
 * stores is missing, so a finished object has them all. Handles in TStores own the stores;
 * m_security and m_contents only borrow them for the accessors. A separate probe asks the instance
 * lock whether a server holds it.
 */
#include "AdminSite.h"

#include "AdminToolLog.h"
#include "QzNumerator.h"

#include <catalog/ContentsKey.h>
#include <corelib/ConsoleSettings.h>
#include <service/InstanceLock.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/ServerInstanceName.h>
#include <srvcore/SvrIni.h>
#include <variant/Exceptions.h>

#include <QDir>
#include <QFileInfo>

namespace {

const QString SettingsFileName = QStringLiteral("ServerHost.ini");

// Compares names from a listing instead of asking for the exact path, so "serverhost.ini" is also
// found where the file system tells case apart.
bool SettingsFileExists() {
    const QStringList names = QDir(DeskClientSettings().GetBinPath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (name.compare(SettingsFileName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

bool ApplicationServerRunning() {
    TInstanceLock probe(ServerInstanceName);
    try {
        // Held for the moment of the probe only.
        return probe.Acquire() == TInstanceLockState::HeldElsewhere;
    } catch (const std::exception& e) {
        // A probe that fails counts as "not running", so the caller goes on without the server
        // warning and only the log tells why.
        qCWarning(lcAdminTool) << "Whether a server runs here is unknown:" << e.what();
        return false;
    }
}

struct TAdminSite::TStores {
    TAppServerSecurityHandle Security;
    TAppServerContentsHandle Contents;
};

TAdminSite::TAdminSite() : m_stores(std::make_unique<TStores>()) {
    if (!SettingsFileExists())
        throw Exception(QStringLiteral("Не найден файл настроек сервера \"%1\"")
                            .arg(DeskClientSettings().GetBinPath() + SettingsFileName));
    m_settings = std::make_unique<TServerHostIni>(false, true);
    // One key serves both stores here, and LoadApplications gives the same one to each catalog.
    const TGUID key = ContentsSiteKey();
    m_stores->Security = TAppServerSecurityHandle(InitializeAppServerSecurity(m_settings->Main.Security, key));
    if (!m_stores->Security)
        throw Exception(QStringLiteral("Не удалось открыть хранилище учетных записей"));
    m_stores->Contents = TAppServerContentsHandle(
        InitializeAppServerContents(m_settings->Main.Contents, [key](TObject*, TGUID& guid) { guid = key; }));
    if (!m_stores->Contents) throw Exception(QStringLiteral("Не удалось открыть хранилище содержаний"));
    m_security = m_stores->Security.get();
    m_contents = m_stores->Contents.get();
    m_numerator = std::make_unique<TQzNumerator>();
    m_scripts = std::make_unique<TQzNumeratorScripts>(*m_numerator);
    LoadApplications();
}

// Left to the members' own destruction, TStores would free Contents before Security, the reverse
// of their declaration; the assignments below set the opposite order. The script functions go
// before the numerator, because they hold a reference to it.
TAdminSite::~TAdminSite() {
    m_applications.clear();
    m_scripts.reset();
    m_numerator.reset();
    m_security = nullptr;
    m_contents = nullptr;
    // The security store, then the catalog store, then the settings.
    m_stores->Security = TAppServerSecurityHandle();
    m_stores->Contents = TAppServerContentsHandle();
    m_settings.reset();
}

void TAdminSite::LoadApplications() {
    // Destroys the catalogs of the previous list, so no pointer into them may be kept across a
    // reload.
    m_applications.clear();
    const QString folder = DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir));
    const TGUID key = ContentsSiteKey();
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // Only the last extension counts, in lower case: "Base.URF" gives ".urf" and is skipped,
        // while a name without an extension gives "." and is tried.
        const QString suffix = u'.' + QFileInfo(name).suffix().toLower();
        if (suffix == u".dbm" || suffix == u".urf") continue;
        auto contents = std::make_unique<TQzContents>();
        contents->OnGetCryptGUID = [key](TObject*, TGUID& guid) { guid = key; };
        try {
            // The name is appended as it is, so the folder path has to end with a separator.
            contents->LoadFromFile(folder + name);
        } catch (const std::exception& e) {
            qCInfo(lcAdminTool) << "Not an application catalog:" << name << e.what();
            continue;
        }
        m_applications.push_back({name, std::move(contents)});
    }
}
