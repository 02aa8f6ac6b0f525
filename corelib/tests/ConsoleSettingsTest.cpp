/*
 * Tests how TDeskClientSettings turns registry values and built-in defaults into folder and file
 * paths, and how it treats the files found there. A test seeds keys, files or environment
 * variables, calls Load to read them, then asks for paths or calls Save. Values remain text with
 * %Name% macros until a path is requested, so a SetValue after Load changes the next answer.
 * Root(), UserAppData(), Path() and SetEnv come from the fixture's base class. The last test uses
 * no fixture and checks the conversion between folder kinds and their names.
 */
#include "corelib/ConsoleSettings.h"

#include "support/IsolatedSettings.h"

#include <corelib/SysErrors.h>
#include <registry/Registry.h>
#include <variant/Exceptions.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Inside this file the name ConsoleSettings means the fixture; the class under test is
// TDeskClientSettings.
class ConsoleSettings : public IsolatedSettings {
protected:
    // Parent folders are made first because QFile::open does not create them. WriteOnly truncates,
    // so a second call replaces the old content. A failed ASSERT_TRUE leaves this helper but not
    // the calling test, and it needs the void return type. The destructor of f flushes and closes
    // the file.
    void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Going through Create lets a test put values in a key before any settings object has made it.
    RegKey MachineKey(const QString& path) { return RegKey(HKEY_LOCAL_MACHINE).Create(path); }
    RegKey UserKey(const QString& path) { return RegKey(HKEY_CURRENT_USER).Create(path); }
    // The result is empty when the key has no such value, so removal can be checked with
    // EXPECT_FALSE. Callers that use -> rely on the value being there.
    std::optional<RegValue> Stored(const RegKey& key, const char* name) {
        return key.Value(QLatin1String(name));
    }
};

// Both paths are relative to a hive root: Client is used under the machine and the user hive,
// Server under the machine hive.
const QString Client = QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\Client");
const QString Server = QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\AppServer");

} // namespace

TEST_F(ConsoleSettings, EmptyStoreGivesTheDefaultFolders) {
    TDeskClientSettings s;
    s.Load(true);
    // Root() has no trailing slash but UserAppData() ends with one, which is why the expected
    // paths join them differently.
    const QString root = Root(), user = UserAppData();
    EXPECT_EQ(s.GetInstallRoot(), root);
    EXPECT_EQ(s.GetBinPath(), root + "/Bin/");
    EXPECT_EQ(s.GetUserAppDataPath(), user);
    // Folders end in a slash and files do not. Index 20 is the exception, a folder returned
    // without one. Indexes 22 and -1 give an empty string instead of an error.
    const std::pair<int, QString> table[] = {
        {0, root + "/Units/"},
        {1, root + "/Contents/"},
        {2, user + "Profile/CockpitLayout.ini"},
        {3, root + "/Units/config.pas"},
        {4, root + "/Bin/appserver.ini"}, // stored as "BIN": one Bin folder
        {5, root + "/Bin/dbconnect.ini"},
        {6, root + "/Units/"},
        {7, root + "/SysData/"},
        {8, root + "/AppData/"},
        {9, root + "/Schemes/"},
        {10, root + "/Schemes/Default.qzf"},
        {11, root + "/Help/"},
        {12, root + "/Temp/"},
        {13, root + "/Bin/appgroups.ini"},
        {14, root + "/DB/"},
        {15, root + "/Public/"},
        {16, root + "/Update/"},
        {17, root + "/Reports/"},
        {18, user + "Profile/FormPlacement/"},
        {19, user + "Profile/FormPlacement/Placement.ini"},
        {20, user + "Profile"},
        {21, root + "/Forms/"},
        {22, QString()},
        {-1, QString()},
    };
    for (const auto& [index, path] : table)
        EXPECT_EQ(s.GetCommonFullPath(index), path) << index;
    // GetPaths(fdRoot) adds the trailing slash that GetInstallRoot leaves out.
    EXPECT_EQ(s.GetPaths(fdRoot), root + "/");
    EXPECT_EQ(s.GetPaths(fdBin), root + "/Bin/");
    EXPECT_EQ(s.GetPaths(fdDatabase), root + "/DB/");
    EXPECT_EQ(s.GetPaths(fdSystem), QString());
    // The file has the same name as index 2 but lies in Bin; CheckUserAppDataFiles copies it from
    // here to the user's folder.
    EXPECT_EQ(s.GetDefUserIniFilePath(), root + "/Bin/CockpitLayout.ini");
    // Load(true) created the folders, and the keys.
    for (const char* dir : {"Bin", "Contents", "Units", "SysData", "AppData", "Schemes", "Help", "Temp", "DB",
                            "Public", "Update", "Reports", "Forms"})
        EXPECT_TRUE(QFileInfo(root + "/" + dir).isDir()) << dir;
    // One check covers both levels, as FormPlacement cannot exist without Profile.
    EXPECT_TRUE(QFileInfo(user + "Profile/FormPlacement").isDir());
    EXPECT_TRUE(MachineKey(Server).Exists());
}

TEST_F(ConsoleSettings, DefaultsAreUpperCasedLinesAndKeysAreFixed) {
    TDeskClientSettings s;
    // Names are matched without regard to case, and the default comes back raw, with its macro and
    // backslash. Only a path request expands it.
    EXPECT_EQ(s.GetDefaultString("unitsdir"), "%InstallRoot%\\Units");
    EXPECT_EQ(s.GetDefaultString("PlacementIniFile"), "%FormPlacementDir%\\Placement.ini");
    EXPECT_EQ(s.GetDefaultString("InstallRoot"), Root() + "/");
    EXPECT_EQ(s.GetDefaultString("Nothing"), QString());
    EXPECT_EQ(s.Value(TDeskValue::UnitsDir), QString()); // empty until Load
    EXPECT_EQ(TDeskClientSettings::GetRegistryBase(2), "\\SOFTWARE\\VORNA\\4.0\\Client\\Plugins");
    EXPECT_EQ(TDeskClientSettings::GetRegistryBase(5), "\\SOFTWARE\\VORNA\\4.0\\Reports");
    // An index past the known keys gives an empty string, not an error.
    EXPECT_EQ(TDeskClientSettings::GetRegistryBase(6), QString());
    EXPECT_EQ(TDeskClientSettings::GetServerRegistryBase(), Server);
}

TEST_F(ConsoleSettings, MacrosExpandOnlyAsWrittenAndOnlyOnce) {
    TDeskClientSettings s;
    s.Load(false);
    const QString root = Root(), user = UserAppData();
    const std::pair<QString, QString> table[] = {
        {"%InstallRoot%\\a\\%InstallRoot%", root + "/a/%InstallRoot%"},
        {"%installroot%\\Units", "%installroot%/Units"},
        {"%INSTALLROOT%", "%INSTALLROOT%"},
        {"%UserAppData%\\x", user + "x"},
        {"%InstallRoot%\\%UserAppData%", root + "/%UserAppData%"},
        {"%UnitsDir%\\u", root + "/Units/u"},
        {"%FormPlacementDir%\\p.ini", user + "Profile/FormPlacement/p.ini"},
        {"%InstallRoot%\\bin\\x.ini", root + "/Bin/x.ini"},
        {"%InstallRoot%\\binaries", root + "/binaries"},
        {"plain", "plain"},
    };
    for (const auto& [text, path] : table)
        EXPECT_EQ(s.FullPath(text, false), path) << text.toStdString();
    // With true as the second argument the result ends in exactly one slash, whether or not the
    // text already had a separator.
    EXPECT_EQ(s.FullPath("%InstallRoot%\\x", true), root + "/x/");
    EXPECT_EQ(s.FullPath("%InstallRoot%\\x\\", true), root + "/x/");
}

TEST_F(ConsoleSettings, ValuesThatNameThemselvesStopExpanding) {
    TDeskClientSettings s;
    s.Load(false);
    // While UnitsDir is being expanded its own macro is left as text, which keeps the lookup from
    // recursing forever.
    s.SetValue(TDeskValue::UnitsDir, "%UnitsDir%\\u");
    EXPECT_EQ(s.GetCommonFullPath(0), "%UnitsDir%/u/");
    s.SetValue(TDeskValue::UnitsDir, "%FormPlacementDir%\\u");
    s.SetValue(TDeskValue::FormPlacementDir, "%UnitsDir%\\f");
    EXPECT_EQ(s.GetCommonFullPath(0), "%UnitsDir%/f/u/");
    EXPECT_EQ(s.GetCommonFullPath(18), "%FormPlacementDir%/u/f/");
}

TEST_F(ConsoleSettings, StoredValuesWinAndOnlyDifferencesAreSaved) {
    // These values must be in the store before Load. They cover an expandable string, an empty
    // string and a value in the user hive.
    MachineKey(Client).SetValue("UnitsDir", RegValue::ExpandString("%InstallRoot%\\MyUnits"));
    MachineKey(Client).SetValue("HelpDir", RegValue::String("")); // empty: the default
    UserKey(Client).SetValue("PlacementIniFile", RegValue::String("%InstallRoot%\\pl.ini"));
    TDeskClientSettings s;
    s.Load(true);
    EXPECT_EQ(s.GetCommonFullPath(0), Root() + "/MyUnits/");
    // config.pas follows the changed UnitsDir, because its path is built on that folder.
    EXPECT_EQ(s.GetCommonFullPath(3), Root() + "/MyUnits/config.pas");
    EXPECT_EQ(s.GetCommonFullPath(11), Root() + "/Help/");
    EXPECT_EQ(s.GetCommonFullPath(19), Root() + "/pl.ini");

    // Three kinds of change before Save: back to the default, a new value for the user key and a
    // new value for the server key.
    s.SetValue(TDeskValue::UnitsDir, s.GetDefaultString("UnitsDir"));
    s.SetValue(TDeskValue::SchemeFile, "Dark.qzf");
    s.SetValue(TDeskValue::PublicDir, "/srv/public");
    s.Save();
    const RegKey client = MachineKey(Client);
    EXPECT_FALSE(Stored(client, "UnitsDir")); // equal to its default: gone
    EXPECT_FALSE(Stored(client, "HelpDir"));
    EXPECT_EQ(Stored(MachineKey(Server), "PublicDir")->Text, "/srv/public");
    EXPECT_EQ(Stored(UserKey(Client), "SchemeFile")->Text, "Dark.qzf");
    EXPECT_EQ(Stored(UserKey(Client), "PlacementIniFile")->Text,
              "%InstallRoot%\\pl.ini"); // read, never written
    EXPECT_EQ(Stored(MachineKey("\\SOFTWARE\\VORNA\\4.0"), "InstallRoot")->Text, Root()); // always written

    // A fresh object shows that the values went through the store and not just through memory. The
    // bare name Dark.qzf is resolved against the Schemes folder.
    TDeskClientSettings again;
    again.Load(false);
    EXPECT_EQ(again.GetCommonFullPath(10), Root() + "/Schemes/Dark.qzf");
    EXPECT_EQ(again.GetCommonFullPath(15), "/srv/public/");
}

TEST_F(ConsoleSettings, InstallRootComesFromTheRunScriptThenTheStoreThenTheUserDataFolder) {
    // The stored root differs from Root() and ends in a backslash, so the test can tell which
    // source won and that the trailing separator is dropped.
    MachineKey("\\SOFTWARE\\VORNA\\4.0").SetValue("InstallRoot", RegValue::String("/opt/VORNA\\"));
    TDeskClientSettings chosen;
    chosen.Load(false);
    EXPECT_EQ(chosen.GetInstallRoot(), Root());

    // With the variable cleared, the stored value is next in line. Each step uses a new object,
    // since the root is looked up again for it.
    SetEnv("VORNA_INSTALL_ROOT", QString());
    TDeskClientSettings stored;
    stored.Load(false);
    EXPECT_EQ(stored.GetInstallRoot(), "/opt/VORNA");
    EXPECT_EQ(stored.GetCommonFullPath(3), "/opt/VORNA/Units/config.pas");

    // With neither source left, the root falls back to a VORNA folder under the user data folder.
    MachineKey("\\SOFTWARE\\VORNA\\4.0").DeleteValue("InstallRoot");
    TDeskClientSettings fallback;
    fallback.Load(false);
    EXPECT_EQ(fallback.GetInstallRoot(), Path("data/VORNA"));
}

TEST_F(ConsoleSettings, KeysThatCannotBeOpenedStillGiveTheDefaults) {
    // A machine hive that cannot be written (its folder is a file) and one that is damaged.
    WriteFile(Path("blocker"), "not a folder");
    WriteFile(Path("damaged.hive"), "\x01\x02 garbage");
    for (const QString& hive : {Path("blocker/machine.hive"), Path("damaged.hive")}) {
        // The variable must name the bad hive before the settings object and its Load run.
        SetEnv("VORNA_MACHINE_HIVE", hive);
        TDeskClientSettings s;
        s.Load(true);
        EXPECT_EQ(s.GetCommonFullPath(0), Root() + "/Units/") << hive.toStdString();
        EXPECT_EQ(s.GetCommonFullPath(5), Root() + "/Bin/dbconnect.ini");
        EXPECT_TRUE(QFileInfo(Root() + "/Units").isDir());
        s.SetValue(TDeskValue::SchemeFile, "Mine.qzf");
        EXPECT_NO_THROW(s.Save()); // the machine keys are skipped, the user's value is kept
        EXPECT_EQ(Stored(UserKey(Client), "SchemeFile")->Text, "Mine.qzf");
    }
}

TEST_F(ConsoleSettings, FileInfoGivesAgeAndChecksumOfFilesInsideTheFolder) {
    TDeskClientSettings s;
    s.Load(true);
    // The explicit length makes the array exactly three bytes: 1, 2 and 255.
    WriteFile(s.GetPaths(fdPublic) + "three.bin", QByteArray("\x01\x02\xFF", 3));
    WriteFile(s.GetPaths(fdPublic) + "sub/inner.txt", "a");
    QFile file(s.GetPaths(fdPublic) + "three.bin");
    // Qt can set a file time only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 15), QTime(13, 45, 31)),
                                 QFileDevice::FileModificationTime));
    file.close();

    // Starting from 9 proves that a result of 0 was written by the call and not left over.
    quint32 version = 9, age = 9, sum = 9;
    ASSERT_TRUE(s.GetFileInfo(fdPublic, "three.bin", version, age, sum, fiVersion | fiAge | fiCheckSum));
    EXPECT_EQ(version, 0u); // files here carry no version resource
    // The checksum is the plain sum of the bytes: 1 + 2 + 255 = 258.
    EXPECT_EQ(sum, 258u);
    // The age is a packed DOS date and time in local time: the year counts from 1980, so 2024
    // gives 44, and seconds are stored in steps of two, so 31 gives 15.
    EXPECT_EQ(age, (44u << 25 | 3u << 21 | 15u << 16) | (13u << 11 | 45u << 5 | 15u));
    // Results whose flag is not requested are set to 0.
    ASSERT_TRUE(s.GetFileInfo(fdPublic, "three.bin", version, age, sum, fiCheckSum));
    EXPECT_EQ(age, 0u);
    EXPECT_TRUE(s.GetFileInfo(fdPublic, "sub\\inner.txt", version, age, sum, fiCheckSum));
    EXPECT_EQ(sum, 97u);

    // Missing files, and names that would leave the folder, are not described.
    WriteFile(Root() + "/secret.txt", "x");
    const QStringList refused{
        "missing.bin",          "sub", Root() + "/secret.txt", "../secret.txt", "..\\secret.txt",
        "sub/../../secret.txt", ""};
    // A refusal also clears the three results, so a caller never sees values from an earlier file.
    // The list includes a folder, an absolute path, both slash styles of .. and an empty name.
    for (const QString& name : refused) {
        version = age = sum = 9;
        EXPECT_FALSE(s.GetFileInfo(fdPublic, name, version, age, sum, fiVersion | fiAge | fiCheckSum))
            << name.toStdString();
        EXPECT_EQ(version + age + sum, 0u);
    }
    EXPECT_FALSE(s.GetFileInfo(fdSystem, "passwd", version, age, sum, fiCheckSum));
}

TEST_F(ConsoleSettings, FileListsTakeOrdinaryFilesOfTheirExtension) {
    TDeskClientSettings s;
    s.Load(true);
    const QString contents = s.GetCommonFullPath(1);
    // The extension is matched without regard to case, so B.CLI counts, while the hidden file and
    // the folder made below do not. A read-only file is still listed.
    for (const char* name : {"a.cli", "B.CLI", "c.svr", "d.urf", "e.dbm", ".hidden.cli"})
        WriteFile(contents + name, "x");
    QDir().mkpath(contents + "folder.cli");
    QFile::setPermissions(contents + "a.cli", QFileDevice::ReadOwner);
    WriteFile(s.GetCommonFullPath(0) + "m.pas", "x");
    // The old entry shows that each call replaces the content of the list instead of appending.
    QStringList list{"old"};
    s.GetClientContentsFiles(&list);
    EXPECT_THAT(list, ElementsAre("a.cli", "B.CLI"));
    s.GetServerContentsFiles(&list);
    EXPECT_THAT(list, ElementsAre("c.svr"));
    s.GetReportFiles(&list);
    EXPECT_THAT(list, ElementsAre("d.urf"));
    s.GetDBModelFiles(&list);
    EXPECT_THAT(list, ElementsAre("e.dbm"));
    s.GetFilesByExtFromUnitsPath(&list, ".pas");
    EXPECT_THAT(list, ElementsAre("m.pas"));
    // A null list is accepted and nothing is done.
    s.GetClientContentsFiles(nullptr);
}

TEST_F(ConsoleSettings, UserLayoutIsCopiedOnceFromTheBinFolder) {
    TDeskClientSettings s;
    s.Load(true);
    WriteFile(s.GetDefUserIniFilePath(), "[Layout]\nDefault=1\n");
    s.CheckUserAppDataFiles();
    QFile layout(s.GetCommonFullPath(2));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    EXPECT_EQ(layout.readAll(), "[Layout]\nDefault=1\n");
    // The file must be closed here, because an open QFile cannot be opened again further down.
    layout.close();
    // Changed content shows that the second check leaves an existing layout alone.
    WriteFile(s.GetCommonFullPath(2), "mine");
    s.CheckUserAppDataFiles();
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    EXPECT_EQ(layout.readAll(), "mine");
}

TEST_F(ConsoleSettings, FolderThatCannotBeMadeIsAnError) {
    // A plain file stands where the parent folder would have to be, so creating the subfolder must
    // fail.
    WriteFile(Path("blocker"), "file");
    TDeskClientSettings s;
    try {
        s.CheckDir(Path("blocker/sub"));
        FAIL() << "no error";
    } catch (const ESystemError& e) {
        EXPECT_EQ(e.Message(), "Ошибка создания папки " + Path("blocker/sub"));
    }
}

TEST(FileDirNames, RoundTripIgnoringCase) {
    TQzFileDir kind = fdUnits;
    EXPECT_TRUE(FileDirFromStr("db", kind));
    EXPECT_EQ(kind, fdDatabase);
    // A failed lookup returns false and leaves kind as it was.
    EXPECT_FALSE(FileDirFromStr("Disk", kind));
    EXPECT_EQ(kind, fdDatabase);
    QStringList names;
    // The loop relies on the enumerators from fdUnits to fdForms being consecutive; a new kind
    // also changes the joined list below.
    for (int i = fdUnits; i <= fdForms; ++i) {
        names << FileDirToStr(TQzFileDir(i));
        ASSERT_TRUE(FileDirFromStr(names.back().toUpper(), kind));
        EXPECT_EQ(kind, i);
    }
    EXPECT_EQ(
        names.join(','),
        "Units,Bin,AppData,SysData,Help,DB,Public,Reports,Schemes,Temp,Root,Update,Contents,System,Forms");
    for (int outside : {-1, fdForms + 1, 200}) {
        EXPECT_EQ(FileDirToStr(TQzFileDir(outside)), QString()) << outside;
        EXPECT_EQ(TDeskClientSettings().GetPaths(TQzFileDir(outside)), QString()) << outside;
    }
    EXPECT_EQ(DeskValueName(TDeskValue::DBConnectionsIniFile), "DBConnectionsIniFile");
}
