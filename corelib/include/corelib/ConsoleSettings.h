#pragma once
// Unit ConsoleSettings: where every program and package of the system finds its folders and
// configuration files. `DeskClientSettings()` is the one object of the process; it is created
// and loaded (with folder creation) on first use.
//
// Values are texts kept as stored: they may hold the macros "%InstallRoot%", "%UserAppData%",
// "%UnitsDir%" and "%FormPlacementDir%" (exactly so written; only the first occurrence of each
// is replaced) and "\" between names. Every full path this object answers is expanded and uses
// "/"; folders end with "/".
//
// Where things are on this system:
//   install root   $VORNA_INSTALL_ROOT when set (the install or the run script sets it; it wins
//                  over the stored value), else the machine value "InstallRoot" under
//                  "\SOFTWARE\VORNA\4.0", else $XDG_DATA_HOME/VORNA (~/.local/share/VORNA).
//   per-user       $XDG_CONFIG_HOME/VORNA/ (~/.config/VORNA/), beside the user's registry hive;
//                  the install root when the system names no such folder.
//   Bin            one folder, "<root>/Bin", whatever case a stored path writes it in.
// Settings live in the registry stand-in: user values in the user hive, the rest in the machine
// hive, under the keys of GetRegistryBase / GetServerRegistryBase. A key that cannot be opened
// or created leaves its values at their defaults, so a user who cannot write the machine hive
// still gets working folders.

#include <QFlags>
#include <QString>
#include <QStringList>
#include <array>

// The stored values, in the order of their common index (InstallRoot has none).
enum class TDeskValue {
    UnitsDir,             // 0
    ContentsDir,          // 1
    UserIniFile,          // 2
    ConfigFile,           // 3
    AppServersIniFile,    // 4
    DBConnectionsIniFile, // 5
    DataModulesDir,       // 6
    SystemDataDir,        // 7
    AppDataDir,           // 8
    SchemesDir,           // 9
    SchemeFile,           // 10
    HelpDir,              // 11
    TempDir,              // 12
    AppGroupsIniFile,     // 13
    DatabaseDir,          // 14
    PublicDir,            // 15
    UpdateDir,            // 16
    ReportsDir,           // 17
    FormPlacementDir,     // 18
    PlacementIniFile,     // 19
    Profile,              // 20
    FormsDir,             // 21
    InstallRoot,
};
inline constexpr int DeskValueCount = int(TDeskValue::InstallRoot) + 1;
inline constexpr int CommonPathCount = int(TDeskValue::FormsDir) + 1;

// The registry value name ("UnitsDir").
QString DeskValueName(TDeskValue value);

// A fixed underlying type: a kind that arrives as a number is a valid value to check.
enum TQzFileDir : int {
    fdUnits,
    fdBin,
    fdAppData,
    fdSysData,
    fdHelp,
    fdDatabase,
    fdPublic,
    fdReports,
    fdSchemes,
    fdTemp,
    fdRoot,
    fdUpdate,
    fdContents,
    fdSystem,
    fdForms
};

enum TQzFileInfoState { fiVersion = 1, fiAge = 2, fiCheckSum = 4 };
Q_DECLARE_FLAGS(TQzFileInfoStates, TQzFileInfoState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQzFileInfoStates)

// "Units,Bin,AppData,SysData,Help,DB,Public,Reports,Schemes,Temp,Root,Update,Contents,System,Forms";
// empty for a number outside the list.
QString FileDirToStr(TQzFileDir kind);
bool FileDirFromStr(const QString& name, TQzFileDir& kind); // ignoring case

// The object is read by every thread and changed only by the main thread (Load at first use,
// Save and SetDictList later); it takes no lock.
class TDeskClientSettings {
public:
    // Builds the defaults; every value is empty until Load.
    TDeskClientSettings();

    // Reads the registry; a value that is empty or absent takes its default. With `canCreate`
    // the keys are created when missing and CheckDirs runs.
    void Load(bool canCreate);
    // Writes the values back; a value equal to its default is deleted instead (InstallRoot is
    // always written). A key that cannot be opened is skipped; write errors raise
    // ERegistryException.
    void Save();

    const QString& Value(TDeskValue value) const { return m_values[size_t(value)]; }
    void SetValue(TDeskValue value, const QString& text) { m_values[size_t(value)] = text; }

    QString GetInstallRoot() const; // without a trailing "/"
    QString GetBinPath() const;     // "<root>/Bin/"
    // The expanded path of common index 0-21; folders end with "/", files and Profile (20) do
    // not; 10 is the schemes folder followed by SchemeFile. Empty for any other index.
    QString GetCommonFullPath(int index) const;
    // Text with its macros expanded and "\" turned into "/"; with `addSlash` ending in "/".
    QString FullPath(const QString& text, bool addSlash) const;
    QString GetPaths(TQzFileDir kind) const; // ends with "/"; empty for fdSystem (no such folder)
    QString GetUserAppDataPath() const;      // ends with "/", or the install root without one
    QString GetDefUserIniFilePath() const;   // "<root>/Bin/CockpitLayout.ini"

    // Creates the folder with every missing parent; raises ESystemError
    // "Ошибка создания папки <dir>" when that fails.
    void CheckDir(const QString& dir) const;
    void CheckDirs() const;
    // When the per-user folder is not the install root: creates the folder of the layout file
    // (common 2) and copies the default layout there when it has none.
    void CheckUserAppDataFiles() const;

    // Describes the file `fileName` of the folder of `kind`: false (all outputs 0) when it does
    // not exist, and when the name is absolute or holds "..", which could leave that folder.
    // Age is the modification time as a packed DOS date-time (date high, time low); CheckSum the
    // sum of the file's bytes modulo 2^32. A file that cannot be read raises EReadError.
    bool GetFileInfo(TQzFileDir kind, const QString& fileName, quint32& version, quint32& age,
                     quint32& checkSum, TQzFileInfoStates states) const;

    // Clear `strings` and add the bare names of the ordinary and read-only files ending in
    // ".cli", ".svr", ".urf", ".dbm" of the contents folder (common 1), or in `ext` of the units
    // folder (common 0). Nothing happens for a null list.
    void GetClientContentsFiles(QStringList* strings) const;
    void GetServerContentsFiles(QStringList* strings) const;
    void GetReportFiles(QStringList* strings) const;
    void GetDBModelFiles(QStringList* strings) const;
    void GetFilesByExtFromUnitsPath(QStringList* strings, const QString& ext) const;

    // 0 "\SOFTWARE\VORNA\4.0", 1 ...\Client, 2 ...\Client\Plugins, 3 ...\Applications,
    // 4 ...\Updates, 5 ...\Reports; empty for any other index.
    static QString GetRegistryBase(int index);
    static QString GetServerRegistryBase(); // "\SOFTWARE\VORNA\4.0\AppServer"
    // The default of a value by its name (ignoring case); empty for an unknown name.
    QString GetDefaultString(const QString& name) const;

    const QStringList& DictList() const { return m_dictList; }
    void SetDictList(const QStringList& strings) { m_dictList = strings; }

private:
    // `expanding` holds a bit per common index being expanded, so that a value that names
    // itself ("%UnitsDir%" inside UnitsDir, or through FormPlacementDir) keeps that macro as
    // written instead of recursing without end.
    QString CommonPath(int index, unsigned expanding) const;
    QString Expand(const QString& text, bool addSlash, unsigned expanding) const;
    void ListContents(QStringList* strings, const QString& folder, const QString& ext) const;

    QStringList m_defaults; // "NAME=VALUE", the name upper-cased
    std::array<QString, DeskValueCount> m_values;
    QStringList m_dictList;
};

TDeskClientSettings& DeskClientSettings();
