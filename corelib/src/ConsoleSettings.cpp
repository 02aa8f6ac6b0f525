/*
 * Keeps the folder and file settings of the installation, reading them from the registry and
 * turning them into full paths. Load fills every value from its own key, or from a built-in
 * default when nothing usable is stored, and then lets the environment override the install root.
 * Values stay in their raw form, with macros and backslashes; Expand and CommonPath resolve them
 * on each request, so a changed root shows in every path built on it. Save writes values back,
 * while the file queries join a resolved folder with a name or a pattern. DeskClientSettings gives
 * out the one shared, already loaded object.
 */
#include "corelib/ConsoleSettings.h"

#include "corelib/Files.h"
#include "corelib/SysErrors.h"
#include "corelib/VersionInfo.h"

#include <registry/Registry.h>
#include <variant/Exceptions.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Indexed by TDeskValue, so the order must follow that enumeration. The same texts are the
// registry value names and the keys of the defaults: changing one makes settings stored under the
// old name unreachable.
constexpr const char* ValueNames[DeskValueCount] = {
    "UnitsDir",         "ContentsDir",       "UserIniFile",
    "ConfigFile",       "AppServersIniFile", "DBConnectionsIniFile",
    "DataModulesDir",   "SystemDataDir",     "AppDataDir",
    "SchemesDir",       "SchemeFile",        "HelpDir",
    "TempDir",          "AppGroupsIniFile",  "DatabaseDir",
    "PublicDir",        "UpdateDir",         "ReportsDir",
    "FormPlacementDir", "PlacementIniFile",  "Profile",
    "FormsDir",         "InstallRoot",
};

// Indexed by TQzFileDir from fdUnits to fdForms. FileDirToStr and FileDirFromStr both rely on this
// order.
constexpr const char* FileDirNames[] = {"Units", "Bin",    "AppData",  "SysData", "Help",
                                        "DB",    "Public", "Reports",  "Schemes", "Temp",
                                        "Root",  "Update", "Contents", "System",  "Forms"};

using enum TDeskValue;

// Where each value is kept: the hive and the key, in the order Load reads them.
const TDeskValue UserValues[] = {SchemeFile, UserIniFile, PlacementIniFile};
// The three lists and InstallRoot, which Load handles by itself, together cover each value once. A
// new value must join one of the lists, or Load will not fill it.
const TDeskValue ClientValues[] = {
    UnitsDir, ContentsDir, ConfigFile,  AppServersIniFile, AppGroupsIniFile, AppDataDir, SchemesDir,
    HelpDir,  TempDir,     DatabaseDir, ReportsDir,        FormPlacementDir, Profile,    FormsDir};
const TDeskValue ServerValues[] = {DBConnectionsIniFile, DataModulesDir, SystemDataDir, PublicDir, UpdateDir};

// Common indexes that name folders (they end with "/"); the rest are files, and Profile.
constexpr unsigned FolderIndexes = (1u << 0) | (1u << 1) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) |
                                   (1u << 11) | (1u << 12) | (1u << 14) | (1u << 15) | (1u << 16) |
                                   (1u << 17) | (1u << 18) | (1u << 21);

const QString MacroUnitsDir = QStringLiteral("%UnitsDir%");
const QString MacroInstallRoot = QStringLiteral("%InstallRoot%");
const QString MacroUserAppData = QStringLiteral("%UserAppData%");
const QString MacroFormPlacementDir = QStringLiteral("%FormPlacementDir%");

QString Name(TDeskValue value) {
    return QLatin1String(ValueNames[int(value)]);
}

// The root the install or the run script chose for this process; empty when none.
QString InstallRootFromEnvironment() {
    const QString root = qEnvironmentVariable("VORNA_INSTALL_ROOT");
    // An empty variable stays empty instead of being resolved as a path, since callers take an
    // empty result to mean that no root was chosen.
    return root.isEmpty() ? root : QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

QString DefaultInstallRoot() {
    const QString root = InstallRootFromEnvironment();
    if (!root.isEmpty()) return AddBackslash(root);
    return AddBackslash(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA)) + QStringLiteral("VORNA/");
}

QString ToSlashes(QString path) {
    return path.replace(u'\\', u'/');
}

// Replaces one occurrence and reports whether it was there; Expand uses the answer to choose
// between two macros.
bool ReplaceFirst(QString& text, const QString& macro, const QString& value) {
    const qsizetype at = text.indexOf(macro);
    if (at < 0) return false;
    text.replace(at, macro.size(), value);
    return true;
}

// A key to read from: created when asked and possible, else opened for reading; a closed key
// when neither works (a missing or unwritable hive, or a damaged one).
RegKey OpenForReading(RegRoot root, const QString& path, bool canCreate) {
    if (canCreate) {
        try {
            if (RegKey key = RegKey(root).Create(path); key.IsOpen()) return key;
        } catch (const ERegistryException&) {
            // Not writable: reading is still worth a try.
        }
    }
    try {
        return RegKey(root).Open(path, true);
    } catch (const ERegistryException&) {
        return RegKey();
    }
}

// A key that cannot be created comes back closed, and Save then skips the values kept under it.
RegKey OpenForWriting(RegRoot root, const QString& path) {
    try {
        return RegKey(root).Create(path);
    } catch (const ERegistryException&) {
        return RegKey();
    }
}

// Returns empty text for a closed key, a missing value, a value of a non-string type or a failed
// read. Load treats all of these alike and takes the default.
QString StoredText(const RegKey& key, const QString& name) {
    if (!key.IsOpen()) return {};
    try {
        const auto value = key.Value(name);
        if (value && (value->Type == rdString || value->Type == rdExpandString)) return value->Text;
    } catch (const ERegistryException&) {
        // A hive that cannot be read leaves the default.
    }
    return {};
}

// Adds up the bytes of the file modulo 2^32, so an empty file gives 0 and the bytes 97 and 98 give
// 195. Throws EReadError when the file cannot be opened or read.
quint32 ByteSum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    quint32 sum = 0;
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) throw EReadError(QStringLiteral("Read error on \"%1\". %2").arg(path, file.errorString()));
        if (n == 0) return sum;
        // The cast makes a byte such as 0xFF count as 255; a signed char would subtract 1 instead.
        for (qint64 i = 0; i < n; ++i)
            sum += static_cast<unsigned char>(buffer[i]);
    }
}

// A name that stays inside the folder it is given for: relative, without "..".
bool IsConfinedName(const QString& name) {
    if (name.isEmpty() || QDir::isAbsolutePath(name)) return false;
    const QStringList parts = name.split(u'/');
    return !parts.contains(QStringLiteral(".."));
}

} // namespace

QString DeskValueName(TDeskValue value) {
    return Name(value);
}

QString FileDirToStr(TQzFileDir kind) {
    // The kind may come as a number from a peer; one outside the list has no name.
    if (kind < fdUnits || kind > fdForms) return {};
    return QLatin1String(FileDirNames[kind]);
}

// Ignores case and leaves kind untouched when the name is unknown, so the caller must look at the
// result.
bool FileDirFromStr(const QString& name, TQzFileDir& kind) {
    for (int i = 0; i <= fdForms; ++i)
        if (name.compare(QLatin1String(FileDirNames[i]), Qt::CaseInsensitive) == 0) {
            kind = TQzFileDir(i);
            return true;
        }
    return false;
}

TDeskClientSettings::TDeskClientSettings() {
    const QString profile = QStringLiteral("%UserAppData%\\Profile");
    const std::pair<TDeskValue, QString> defaults[] = {
        {InstallRoot, DefaultInstallRoot()},
        {UnitsDir, QStringLiteral("%InstallRoot%\\Units")},
        {ContentsDir, QStringLiteral("%InstallRoot%\\Contents")},
        {UserIniFile, profile + QStringLiteral("\\CockpitLayout.ini")},
        {ConfigFile, QStringLiteral("%UnitsDir%\\config.pas")},
        {AppServersIniFile, QStringLiteral("%InstallRoot%\\BIN\\appserver.ini")},
        {DBConnectionsIniFile, QStringLiteral("%InstallRoot%\\BIN\\dbconnect.ini")},
        {DataModulesDir, QStringLiteral("%InstallRoot%\\Units")},
        {SystemDataDir, QStringLiteral("%InstallRoot%\\SysData")},
        {AppDataDir, QStringLiteral("%InstallRoot%\\AppData")},
        {SchemesDir, QStringLiteral("%InstallRoot%\\Schemes")},
        {SchemeFile, QStringLiteral("Default.qzf")},
        {HelpDir, QStringLiteral("%InstallRoot%\\Help")},
        {TempDir, QStringLiteral("%InstallRoot%\\Temp")},
        {AppGroupsIniFile, QStringLiteral("%InstallRoot%\\BIN\\appgroups.ini")},
        {DatabaseDir, QStringLiteral("%InstallRoot%\\DB")},
        {PublicDir, QStringLiteral("%InstallRoot%\\Public")},
        {UpdateDir, QStringLiteral("%InstallRoot%\\Update")},
        {ReportsDir, QStringLiteral("%InstallRoot%\\Reports")},
        {FormPlacementDir, profile + QStringLiteral("\\FormPlacement")},
        {PlacementIniFile, QStringLiteral("%FormPlacementDir%\\Placement.ini")},
        {Profile, profile},
        {FormsDir, QStringLiteral("%InstallRoot%\\Forms")},
    };
    // Each default becomes one line "NAME=text" with the name in upper case, the form
    // GetDefaultString searches for.
    for (const auto& [value, text] : defaults)
        m_defaults << Name(value).toUpper() + u'=' + text;
}

QString TDeskClientSettings::GetDefaultString(const QString& name) const {
    // The "=" belongs to the prefix so that a name which merely begins another one does not match.
    // For UnitsDir the prefix "UNITSDIR=" has 9 characters, and the rest of the line,
    // "%InstallRoot%\Units", is returned. An unknown name gives empty text.
    const QString prefix = name.toUpper() + u'=';
    for (const QString& line : m_defaults)
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    return {};
}

// Key 0 holds InstallRoot; key 1 is used twice, under the current user for UserValues and under
// the local machine for ClientValues. An index out of range gives an empty string.
QString TDeskClientSettings::GetRegistryBase(int index) {
    static const char* const keys[] = {"\\SOFTWARE\\VORNA\\4.0",
                                       "\\SOFTWARE\\VORNA\\4.0\\Client",
                                       "\\SOFTWARE\\VORNA\\4.0\\Client\\Plugins",
                                       "\\SOFTWARE\\VORNA\\4.0\\Applications",
                                       "\\SOFTWARE\\VORNA\\4.0\\Updates",
                                       "\\SOFTWARE\\VORNA\\4.0\\Reports"};
    return index >= 0 && index < int(std::size(keys)) ? QLatin1String(keys[index]) : QString();
}

QString TDeskClientSettings::GetServerRegistryBase() {
    return QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\AppServer");
}

// With canCreate the missing keys and folders are made as well; without it Load just reads. Keys
// that cannot be opened are no error, but a folder that cannot be created throws from CheckDirs.
void TDeskClientSettings::Load(bool canCreate) {
    auto read = [this](const RegKey& key, TDeskValue value) {
        const QString text = StoredText(key, Name(value));
        // An empty stored text counts as not stored, so a value cannot be set to empty through the
        // registry: the default takes its place.
        m_values[size_t(value)] = text.isEmpty() ? GetDefaultString(Name(value)) : text;
    };
    const RegKey user = OpenForReading(HKEY_CURRENT_USER, GetRegistryBase(1), canCreate);
    for (TDeskValue value : UserValues)
        read(user, value);
    read(OpenForReading(HKEY_LOCAL_MACHINE, GetRegistryBase(0), canCreate), InstallRoot);
    const QString chosenRoot = InstallRootFromEnvironment();
    // The root from the environment wins over the registry. It replaces the value itself, so every
    // %InstallRoot% expanded later follows it.
    if (!chosenRoot.isEmpty()) m_values[size_t(InstallRoot)] = chosenRoot;
    const RegKey client = OpenForReading(HKEY_LOCAL_MACHINE, GetRegistryBase(1), canCreate);
    for (TDeskValue value : ClientValues)
        read(client, value);
    const RegKey server = OpenForReading(HKEY_LOCAL_MACHINE, GetServerRegistryBase(), canCreate);
    for (TDeskValue value : ServerValues)
        read(server, value);
    // Comes last because the folder paths are expanded from the values read above.
    if (canCreate) CheckDirs();
}

void TDeskClientSettings::Save() {
    // Only what differs from the defaults is kept.
    auto write = [this](const RegKey& key, TDeskValue value) {
        const QString& text = Value(value);
        // Deleting the value lets the next Load fall back to the default, and also clears a
        // different text saved earlier.
        if (text == GetDefaultString(Name(value)))
            key.DeleteValue(Name(value));
        else
            key.SetValue(Name(value), RegValue::String(text));
    };
    if (const RegKey user = OpenForWriting(HKEY_CURRENT_USER, GetRegistryBase(1)); user.IsOpen()) {
        write(user, SchemeFile);
        write(user, UserIniFile);
    }
    // InstallRoot is not compared with its default: it is written whenever the key opens, with
    // forward slashes and without a trailing one, and includes a root taken from the environment.
    if (const RegKey base = OpenForWriting(HKEY_LOCAL_MACHINE, GetRegistryBase(0)); base.IsOpen())
        base.SetValue(Name(InstallRoot), RegValue::String(GetInstallRoot()));
    if (const RegKey client = OpenForWriting(HKEY_LOCAL_MACHINE, GetRegistryBase(1)); client.IsOpen())
        for (TDeskValue value : ClientValues)
            write(client, value);
    if (const RegKey server = OpenForWriting(HKEY_LOCAL_MACHINE, GetServerRegistryBase()); server.IsOpen())
        for (TDeskValue value : ServerValues)
            write(server, value);
}

// Gives the normal form other paths are built on: a stored "C:\VORNA\" becomes "C:/VORNA". Callers
// add the slash themselves.
QString TDeskClientSettings::GetInstallRoot() const {
    return DeleteBackslash(ToSlashes(Value(InstallRoot)));
}

QString TDeskClientSettings::GetBinPath() const {
    return AddBackslash(GetInstallRoot()) + QStringLiteral("Bin/");
}

// Without a roaming data folder the install root stands in, and then without a trailing slash.
// Callers that compare or append therefore normalize the end first.
QString TDeskClientSettings::GetUserAppDataPath() const {
    const QString appData = GetSpecialFolderPath(CSIDL_APPDATA);
    return appData.isEmpty() ? GetInstallRoot() : AddBackslash(appData) + QStringLiteral("VORNA/");
}

QString TDeskClientSettings::GetDefUserIniFilePath() const {
    return GetBinPath() + QStringLiteral("CockpitLayout.ini");
}

QString TDeskClientSettings::FullPath(const QString& text, bool addSlash) const {
    return Expand(text, addSlash, 0);
}

// Resolves macros, slashes and the spelling of Bin. The bits in expanding mark values already
// being resolved further up the calls: a UnitsDir that mentions %UnitsDir% keeps the macro as text
// instead of recursing without end.
QString TDeskClientSettings::Expand(const QString& text, bool addSlash, unsigned expanding) const {
    constexpr unsigned unitsBit = 1u << int(UnitsDir), placementBit = 1u << int(FormPlacementDir);
    QString path = text;
    // With the root "C:/VORNA", the default ConfigFile "%UnitsDir%\config.pas" first gets
    // "C:/VORNA/Units" from CommonPath, with its slash removed because the text brings its own
    // separator, and ends as "C:/VORNA/Units/config.pas".
    if (!(expanding & unitsBit) && path.contains(MacroUnitsDir))
        ReplaceFirst(path, MacroUnitsDir, DeleteBackslash(CommonPath(int(UnitsDir), expanding)));
    // Only one of these two macros is replaced: %UserAppData% is looked for when the text has no
    // %InstallRoot%.
    if (!ReplaceFirst(path, MacroInstallRoot, GetInstallRoot()))
        ReplaceFirst(path, MacroUserAppData, DeleteBackslash(GetUserAppDataPath()));
    if (!(expanding & placementBit) && path.contains(MacroFormPlacementDir))
        ReplaceFirst(path, MacroFormPlacementDir,
                     DeleteBackslash(CommonPath(int(FormPlacementDir), expanding)));
    path = ToSlashes(path);
    // Stored paths spell the Bin folder in any case ("BIN\appserver.ini"); it is one folder.
    const QString root = AddBackslash(GetInstallRoot());
    if (root.size() > 1 && path.startsWith(root)) {
        // For "C:/VORNA/BIN/appserver.ini" the root takes 9 characters and the next slash is at
        // 12, so the 3 characters "BIN" become "Bin". The whole folder name is compared, which
        // leaves "Binary" alone, and a path ending right after the name works too.
        const qsizetype end = path.indexOf(u'/', root.size());
        const qsizetype length = (end < 0 ? path.size() : end) - root.size();
        if (QStringView(path).mid(root.size(), length).compare(u"bin", Qt::CaseInsensitive) == 0)
            path.replace(root.size(), length, QStringLiteral("Bin"));
    }
    return addSlash ? AddBackslash(path) : path;
}

QString TDeskClientSettings::GetCommonFullPath(int index) const {
    return CommonPath(index, 0);
}

// The index is the number of a TDeskValue; one out of range gives an empty path. Folders get a
// trailing slash according to FolderIndexes: 17 (ReportsDir) does, 3 (ConfigFile) does not.
QString TDeskClientSettings::CommonPath(int index, unsigned expanding) const {
    if (index < 0 || index >= CommonPathCount) return {};
    // SchemeFile is kept as a name relative to SchemesDir, so "Default.qzf" is appended to that
    // folder. Macros in the name itself are not expanded.
    if (index == int(SchemeFile))
        return CommonPath(int(SchemesDir), expanding) + ToSlashes(Value(SchemeFile));
    // Marks this value as being resolved before its text is expanded, which is what stops a value
    // from leading back to itself.
    return Expand(Value(TDeskValue(index)), (FolderIndexes >> index) & 1u, expanding | 1u << index);
}

// The numbers are TDeskValue positions, for example 8 for AppDataDir, and must change together
// with that enumeration. The folders come back ready for a file name to be appended, as
// GetFileInfo does; an unknown kind gives an empty string.
QString TDeskClientSettings::GetPaths(TQzFileDir kind) const {
    switch (kind) {
    case fdUnits:
        return GetCommonFullPath(0);
    case fdBin:
        return GetBinPath();
    case fdAppData:
        return GetCommonFullPath(8);
    case fdSysData:
        return GetCommonFullPath(7);
    case fdHelp:
        return GetCommonFullPath(11);
    case fdDatabase:
        return GetCommonFullPath(14);
    case fdPublic:
        return GetCommonFullPath(15);
    case fdReports:
        return GetCommonFullPath(17);
    case fdSchemes:
        return GetCommonFullPath(9);
    case fdTemp:
        return GetCommonFullPath(12);
    case fdRoot:
        return AddBackslash(GetInstallRoot());
    case fdUpdate:
        return GetCommonFullPath(16);
    case fdContents:
        return GetCommonFullPath(1);
    case fdSystem:
        return AddBackslash(GetSystemDir());
    case fdForms:
        return GetCommonFullPath(21);
    }
    return {};
}

void TDeskClientSettings::CheckDir(const QString& dir) const {
    if (!CreateDirs(dir)) throw ESystemError(QStringLiteral("Ошибка создания папки %1").arg(dir));
}

// Creates the folders one by one and throws at the first failure, leaving those already made in
// place.
void TDeskClientSettings::CheckDirs() const {
    CheckDir(GetInstallRoot());
    CheckDir(GetBinPath());
    // Index 6, DataModulesDir, has the same default as UnitsDir, so by default this makes the
    // Units folder too.
    for (int index : {1, 6, 7, 8, 9, 11, 12, 14, 15, 17, 16})
        CheckDir(GetCommonFullPath(index));
    CheckDir(GetUserAppDataPath());
    CheckDir(GetCommonFullPath(18));
    CheckDir(GetCommonFullPath(21));
}

void TDeskClientSettings::CheckUserAppDataFiles() const {
    // Equality means GetUserAppDataPath fell back to the install root, so there is no separate
    // user folder to prepare.
    if (DeleteBackslash(GetUserAppDataPath()) == GetInstallRoot()) return;
    const QString layout = GetCommonFullPath(2);
    // The folder must exist before the copy below, because QFile::copy does not create it.
    CheckDir(QFileInfo(layout).path());
    const QString defaultLayout = GetDefUserIniFilePath();
    // Copies the shared layout just for a user who has none yet; an existing layout is left as it
    // is.
    if (!QFileInfo::exists(layout) && QFileInfo::exists(defaultLayout)) QFile::copy(defaultLayout, layout);
}

// Returns false for an unknown kind, a name that leaves the folder or a path that is not a file.
// Parts not asked for in states stay 0, and a file that cannot be read for its checksum throws
// EReadError from ByteSum.
bool TDeskClientSettings::GetFileInfo(TQzFileDir kind, const QString& fileName, quint32& version,
                                      quint32& age, quint32& checkSum, TQzFileInfoStates states) const {
    version = age = checkSum = 0;
    // The server asks with names that come from clients: they stay inside the folder of the kind.
    const QString name = ToSlashes(fileName);
    const QString folder = GetPaths(kind);
    if (folder.isEmpty() || !IsConfinedName(name)) return false;
    const QFileInfo info(folder + name);
    if (!info.isFile()) return false;
    if (states & fiVersion) {
        const TVersionInfo versionInfo(info.filePath());
        // The major number goes into the low 16 bits and the minor into the high ones: version 4.2
        // gives 4 + 2 * 65536 = 131076. A file without version information keeps 0.
        if (versionInfo.HasVersionInfo())
            version = quint32(versionInfo.GetMajorVersion() & 0xFFFF) | quint32(versionInfo.GetMinorVersion())
                                                                            << 16;
    }
    if (states & fiAge) age = DateTimeToFileDate(info.lastModified());
    if (states & fiCheckSum) checkSum = ByteSum(info.filePath());
    return true;
}

void TDeskClientSettings::ListContents(QStringList* strings, const QString& folder,
                                       const QString& ext) const {
    if (!strings) return;
    GetFileNames(*strings, folder + u'*' + ext, faReadOnly | faArchive);
}

void TDeskClientSettings::GetClientContentsFiles(QStringList* strings) const {
    ListContents(strings, GetCommonFullPath(1), QStringLiteral(".cli"));
}

void TDeskClientSettings::GetServerContentsFiles(QStringList* strings) const {
    ListContents(strings, GetCommonFullPath(1), QStringLiteral(".svr"));
}

void TDeskClientSettings::GetReportFiles(QStringList* strings) const {
    // Report files are looked for in ContentsDir, not in the folder GetPaths returns for
    // fdReports.
    ListContents(strings, GetCommonFullPath(1), QStringLiteral(".urf"));
}

void TDeskClientSettings::GetDBModelFiles(QStringList* strings) const {
    ListContents(strings, GetCommonFullPath(1), QStringLiteral(".dbm"));
}

void TDeskClientSettings::GetFilesByExtFromUnitsPath(QStringList* strings, const QString& ext) const {
    ListContents(strings, GetCommonFullPath(0), ext);
}

TDeskClientSettings& DeskClientSettings() {
    // Made and loaded on first use, so that no other static object depends on start-up order.
    static TDeskClientSettings settings = [] {
        TDeskClientSettings loaded;
        // The first call may thus create registry keys and folders. If a folder cannot be made,
        // the exception leaves the static unset and the next call tries again.
        loaded.Load(true);
        return loaded;
    }();
    return settings;
}
