/*
 * Keeps the client's main settings and its lists of runners and plugins, read from the ini file on
 * construction and written back by UpdateFile. LoadPending starts the package lists in order, and
 * LoadList turns names into handles, going on to the next name when one fails. Around a load, the
 * package's library is also held open in m_described for its description, and released once the
 * load has succeeded or failed. m_read remembers the settings as last read or saved, so that
 * UpdateFile can tell which of them changed.
 */
#include "clientkit/ClientIni.h"

#include <utility>

namespace {

const QString RunnersSection = QStringLiteral("Runners");
const QString PluginsSection = QStringLiteral("Plugins");
const QString MainSection = QStringLiteral("MAIN");
const QString AutoConnectKey = QStringLiteral("AutoConnect");
const QString ICQTimingKey = QStringLiteral("ICQTiming");
const QString RegisterNameSpaceKey = QStringLiteral("RegisterNameSpace");
const QString AutoUpdatesKey = QStringLiteral("AutoUpdates");
const QString ApplicationTitleKey = QStringLiteral("ApplicationTitle");

} // namespace

TDeskClientIni::TDeskClientIni() : TDeskClientIni(nullptr, nullptr, false, false) {}

TDeskClientIni::TDeskClientIni(TLoadPackageEvent onLoading, TLoadPackageErrorEvent onError, bool load,
                               bool applyFormats)
    : TQzIniFile(ClientIniFileName, applyFormats, false) {
    ReadList(RunnersSection, m_runners);
    ReadList(PluginsSection, m_plugins);
    // Set ahead of Load, so that the handlers are in place for packages loaded there.
    OnPackageLoading = std::move(onLoading);
    OnPackageLoadError = std::move(onError);
    if (load) Load();
    m_autoConnect = ReadString(MainSection, AutoConnectKey, QString());
    m_icqTiming = ReadInteger(MainSection, ICQTimingKey, 0);
    m_registerNameSpace = ReadBool(MainSection, RegisterNameSpaceKey, false);
    m_autoUpdates = ReadBool(MainSection, AutoUpdatesKey, false);
    m_applicationTitle = ReadString(MainSection, ApplicationTitleKey, QString());
    m_read = {m_autoConnect, m_icqTiming, m_registerNameSpace, m_autoUpdates, m_applicationTitle};
}

TDeskClientIni::~TDeskClientIni() {
    // Plugins go before runners, the reverse of the loading order in LoadPending.
    UnloadPlugins();
    UnloadRunners();
    ReleaseDescribed();
}

// Loads the lists up to and including `last` that have not been started; once the counter is past
// `last`, a repeated call does nothing.
void TDeskClientIni::LoadPending(TPackageListKind last) {
    // Counted before each list loads: a package that registers may ask for its list again.
    while (m_loadedLists <= int(last)) {
        switch (TPackageListKind(m_loadedLists++)) {
        case plkPackages:
            LoadPackages();
            break;
        case plkRunners:
            LoadRunners();
            break;
        case plkPlugins:
            LoadPlugins();
            break;
        }
    }
}

void TDeskClientIni::ReadList(const QString& section, TPackageList& list) {
    list.clear();
    QStringList lines;
    ReadSectionValues(section, lines);
    for (const QString& line : lines)
        list.append({line, nullptr});
}

void TDeskClientIni::WriteList(const QString& section, const TPackageList& list) {
    QStringList names;
    for (const TPackageItem& item : list)
        names << item.Name;
    SetSectionValues(section, names);
}

void TDeskClientIni::LoadList(TPackageList& list) {
    for (TPackageItem& item : list) {
        DoPackageLoading(item.Name);
        // Cleared first, so a failed load leaves null, which UnloadList passes over.
        item.Handle = nullptr;
        try {
            item.Handle = LoadPackage(item.Name);
        } catch (const Exception& e) {
            DoLoadError(item.Name, e.Message());
            continue;
        }
        // Stands outside the try: an exception from this notification leaves LoadList and is not
        // reported as a failed load.
        DoPackageLoaded(item.Name, item.Handle);
    }
}

void TDeskClientIni::UnloadList(TPackageList& list) {
    // Last loaded, first unloaded. The handle is cleared before the call, so a second pass does
    // not unload it again.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (void* handle = std::exchange(list[i].Handle, nullptr)) UnloadPackage(handle);
}

void TDeskClientIni::UpdateFile() {
    WriteList(RunnersSection, m_runners);
    WriteList(PluginsSection, m_plugins);
    // Only what changed since reading: a key nobody changed keeps its line, or stays away.
    auto writeText = [this](const QString& key, const QString& value, const QString& read) {
        if (value == read) return;
        // An absent key reads as an empty string, so removing it keeps the same meaning.
        if (value.isEmpty())
            DeleteKey(MainSection, key);
        else
            WriteString(MainSection, key, value);
    };
    auto writeFlag = [this](const QString& key, bool value, bool read) {
        if (value == read) return;
        if (value)
            WriteBool(MainSection, key, true);
        else
            DeleteKey(MainSection, key);
    };
    writeText(AutoConnectKey, m_autoConnect, m_read.AutoConnect);
    if (m_icqTiming != m_read.ICQTiming) {
        // Zero and negative values remove the key: after -5 is saved, the next start reads the
        // default 0.
        if (m_icqTiming >= 1)
            WriteInteger(MainSection, ICQTimingKey, m_icqTiming);
        else
            DeleteKey(MainSection, ICQTimingKey);
    }
    writeFlag(RegisterNameSpaceKey, m_registerNameSpace, m_read.RegisterNameSpace);
    writeFlag(AutoUpdatesKey, m_autoUpdates, m_read.AutoUpdates);
    writeText(ApplicationTitleKey, m_applicationTitle, m_read.ApplicationTitle);
    // The saved values become the new baseline. Without this, AutoUpdates read as false, saved as
    // true and then set back to false would look unchanged, and its key would stay in the file.
    m_read = {m_autoConnect, m_icqTiming, m_registerNameSpace, m_autoUpdates, m_applicationTitle};
    TQzIniFile::UpdateFile();
}

void TDeskClientIni::DoPackageLoading(const QString& name) {
    ReleaseDescribed();
    QString text;
    try {
        // Stored in the member before the description is read, so that the library can still be
        // released if GetPackageDescription throws.
        m_described = LoadPackageLibrary(name);
        text = GetPackageDescription(m_described);
    } catch (const Exception&) {
        // A library that cannot be opened is shown by its name; loading it reports the error.
    }
    TQzIniFile::DoPackageLoading(text.isEmpty() ? name : text);
}

void TDeskClientIni::DoPackageLoaded(const QString& name, void* handle) {
    ReleaseDescribed();
    TQzIniFile::DoPackageLoaded(name, handle);
}

void TDeskClientIni::DoLoadError(const QString& name, const QString& message) {
    ReleaseDescribed();
    TQzIniFile::DoLoadError(name, message);
}

void TDeskClientIni::ReleaseDescribed() {
    // Runs with nothing held too, so UnloadPackageLibrary has to accept null. The member is
    // cleared first, which keeps a repeated call from releasing the same library twice.
    UnloadPackageLibrary(std::exchange(m_described, nullptr));
}
