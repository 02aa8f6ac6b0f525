/*
 * Tests an ini file whose [Packages] section holds bare library names, along with the package
 * loader, the display formats and the registry helpers that go with it. Most tests feed text
 * through SetStrings or a file, run one operation and compare the resulting lines, lists or
 * settings. Package tests have two witnesses: the recorder object, which sees the callbacks, and
 * an environment variable, in which registering and unregistering leave marks such as "A+" and
 * "A-". Settings, formats and that variable belong to the process, so the fixtures save, reset or
 * restore them around each test.
 */
#include "corelib/QzIniFiles.h"

#include "support/IsolatedSettings.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/SysErrors.h>
#include <variant/SysUtils.h>

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Goes through GetStrings, so for a TQzIniFile the result also includes the [Packages] lines built
// from its package list.
QStringList Lines(TMemIniFile& ini) {
    QStringList lines;
    ini.GetStrings(lines);
    return lines;
}

// A file that can't be opened reads as empty, so a comparison with expected text fails instead of
// stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records the log and the events of package loading.
class LoggedIniFile : public TQzIniFile {
public:
    // Both handlers capture this, so the recorder has to stay at the address where it was built
    // for as long as packages are loaded through it.
    LoggedIniFile() {
        OnPackageLoading = [this](TObject* sender, const QString& name) {
            EXPECT_EQ(sender, this);
            Events << "loading " + name;
        };
        OnPackageLoadError = [this](TObject*, const QString& name, const QString& message) {
            Events << "error " + name;
            Messages << message;
        };
    }
    QStringList Log, Events, Messages, Loaded;

protected:
    // Handing out a list here is what gives LoadPackages a place for its "name=result" lines.
    // DoLoadPackageList leaves the same list empty.
    QStringList* GetInfoListForPackages() override { return &Log; }
    // The suffix keeps a null handle visible: "B0" means the call came for a library that did not
    // load. LoadPackages makes no such call for a failed package, DoLoadPackageList does.
    void DoPackageLoaded(const QString& name, void* handle) override {
        Loaded << name + (handle ? "+" : "0");
    }
};

// The test packages of tests/libs, under the names the package lists use, in the Bin folder
// where bare package names are looked for.
// Each test links the packages into a Bin folder of its own: tests run side by side.
class Packages : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        // The root has to change before GetBinPath is asked, otherwise the links would land in the
        // Bin folder of the saved root.
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        // The variable outlives a test within one process, so old marks are cleared before any
        // package can add new ones.
        qputenv("VORNA_TEST_PACKAGE_LOG", "");
        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        // A and C load normally. B fails on an undefined function, R fails while registering, and
        // N loads as a library but has no registration function.
        const std::pair<const char*, const char*> links[] = {{"A", "libpkga.so"},
                                                             {"B", "libpkgb.so"},
                                                             {"C", "libpkgc.so"},
                                                             {"R", "libpkgraise.so"},
                                                             {"N", "libpkgbare.so"}};
        for (const auto& [name, file] : links) {
            // QFile::link does not replace an existing file, so an old link goes first. Joining
            // bin and name directly relies on GetBinPath ending with a separator.
            QFile::remove(bin + name);
            ASSERT_TRUE(QFile::link(QStringLiteral(VORNA_TEST_LIBS_DIR "/") + file, bin + name)) << name;
        }
    }
    void TearDown() override {
        // Undone in reverse order of SetUp: the root first, then the base fixture.
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
        IsolatedSettings::TearDown();
    }
    static QByteArray PackageLog() { return qgetenv("VORNA_TEST_PACKAGE_LOG"); }

private:
    QString m_savedRoot;
};

// FormatSettings() returns a reference to settings shared by the whole process. The fixture keeps
// a copy and writes it back, so changed separators don't reach other tests.
class Formats : public ::testing::Test {
protected:
    void SetUp() override { m_saved = FormatSettings(); }
    void TearDown() override { FormatSettings() = m_saved; }

private:
    TFormatSettings m_saved;
};

class QzRegistry : public IsolatedSettings {};

} // namespace

TEST(QzIniFiles, EmptyValueWritesTheBareKey) {
    TCustomQzIniFile ini;
    ini.WriteString("S", "K", "");
    EXPECT_THAT(Lines(ini), ElementsAre("[S]", "K"));
    ini.WriteString("s", "k", "v"); // the bare line takes the value, spelling kept
    EXPECT_THAT(Lines(ini), ElementsAre("[S]", "K=v"));
    // Writing an empty value strips "=v" again, and repeating it neither adds a second "K" line
    // nor hides the keys that follow.
    ini.WriteString("S", "K", "");
    ini.WriteString("S", "K", "");
    ini.WriteString("S", "Other", "1");
    EXPECT_THAT(Lines(ini), ElementsAre("[S]", "K", "Other=1"));
    EXPECT_EQ(ini.ReadString("S", "Other", "?"), "1");
}

TEST(QzIniFiles, PackagesAreWrittenBackAsBareLinesInListOrder) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Cockpit.ini");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Main]\nA=1\n\n[Packages]\nformrun.so\nviewrun.so\n");
    f.close();

    TQzIniFile ini(file);
    EXPECT_TRUE(ini.Packages().isEmpty()); // read by Initialize only
    ini.Initialize(false);
    ASSERT_EQ(ini.Packages().size(), 2);
    EXPECT_EQ(ini.Packages()[1].Name, "viewrun.so");
    // UpdateFile builds the section from the list, not from the old text: the new first entry and
    // the removed last one both show in the file, while [Main] and its blank line stay.
    ini.Packages().prepend({"corebind.so", nullptr});
    ini.Packages().removeLast();
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(file), "[Main]\nA=1\n\n[Packages]\ncorebind.so\nformrun.so\n");

    // SetStrings refills the package list by itself. Entries from the earlier text are dropped,
    // and no call to Initialize is needed.
    ini.SetStrings({"[Packages]", "x.so"});
    ASSERT_EQ(ini.Packages().size(), 1);
    EXPECT_EQ(ini.Packages()[0].Name, "x.so");

    TQzIniFile memory; // no file name: nothing is written, nothing raised
    memory.Packages().append({"y.so", nullptr});
    EXPECT_NO_THROW(memory.UpdateFile());
    EXPECT_THAT(Lines(memory), ElementsAre("[Packages]", "y.so"));
}

// Runs without a fixture, so the file goes into the Bin folder of the current process settings and
// is removed at the end.
TEST(QzIniFiles, BareNameIsReadFromTheBinFolder) {
    const QString bin = DeskClientSettings().GetBinPath();
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile f(bin + "QzIniTest.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Packages]\nfirst.so\n");
    f.close();
    TQzIniFile ini("qzinitest.INI", false, false); // found ignoring case
    EXPECT_EQ(ini.FileName(), bin + "QzIniTest.ini");
    // The list is filled although Initialize was not called: this form of the constructor reads
    // the packages itself.
    ASSERT_EQ(ini.Packages().size(), 1);
    EXPECT_EQ(ini.Packages()[0].Name, "first.so");
    QFile::remove(bin + "QzIniTest.ini");
}

TEST_F(Formats, OnlyGroupsWithKeysChangeTheProcessSettings) {
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ' ';
    fs.CurrencyDecimals = 2;
    // Must be a copy, since fs is a reference to the settings that ApplyFormats is about to
    // change.
    const TFormatSettings before = fs;
    TQzIniFile ini;
    ini.SetStrings({"[Formats]", "decimalseparator=,"});
    // A single key makes only its own group count as present, here group 0. The key name matches
    // in any case.
    EXPECT_FALSE(ini.GetDefFormats(1));
    EXPECT_TRUE(ini.GetDefFormats(0));
    EXPECT_FALSE(ini.GetDefFormats(4));
    ini.ApplyFormats();
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ThousandSeparator, ' ');
    EXPECT_EQ(fs.CurrencyString, before.CurrencyString);
    EXPECT_EQ(fs.ShortDateFormat, before.ShortDateFormat);
    EXPECT_EQ(fs.LongTimeFormat, before.LongTimeFormat);

    // Mixes good and unusable values: "x" is not a number, so CurrencyDecimals stays 2, and "/-"
    // gives only its first character as the separator.
    ini.SetStrings({"[Formats]", "CurrencyDecimals=x", "CurrencyString=руб.", "DateSeparator=/-",
                    "ShortDateFormat=yyyy/mm/dd", "TimeSeparator=", "LongTimeFormat=hh:nn:ss"});
    ini.ApplyFormats();
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    EXPECT_EQ(fs.CurrencyString, "руб.");
    EXPECT_EQ(fs.DateSeparator, '/');
    EXPECT_EQ(fs.ShortDateFormat, "yyyy/mm/dd");
    EXPECT_EQ(fs.LongDateFormat, before.LongDateFormat);
    EXPECT_EQ(fs.TimeSeparator, before.TimeSeparator); // empty keeps the current one
    EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
    // A valid number does get through, so the 2 above was kept because of the bad text and not
    // because the key is ignored.
    ini.SetStrings({"[Formats]", "CurrencyDecimals=4"});
    ini.ApplyFormats();
    EXPECT_EQ(fs.CurrencyDecimals, 4);
}

TEST_F(Packages, OneFailingPackageDoesNotStopTheOthers) {
    LoggedIniFile ini;
    ini.SetStrings({"[Packages]", "A", "B", "C"});
    ini.LoadPackages();
    EXPECT_THAT(ini.Log, ElementsAre("[PACKAGES_LOADING]", "A=loaded", "B=error", "C=loaded"));
    EXPECT_THAT(ini.Events, ElementsAre("loading A", "loading B", "error B", "loading C"));
    ASSERT_EQ(ini.Messages.size(), 1);
    // The loader's message is passed on to the handler and names the function that B could not
    // resolve.
    EXPECT_THAT(ini.Messages[0].toStdString(), HasSubstr("VornaTestFunctionNobodyDefines"));
    EXPECT_THAT(ini.Loaded, ElementsAre("A+", "C+"));
    EXPECT_NE(ini.Packages()[0].Handle, nullptr);
    EXPECT_EQ(ini.Packages()[1].Handle, nullptr);
    EXPECT_EQ(PackageLog(), "A+ C+");
    EXPECT_EQ(GetPackageDescription(ini.Packages()[0].Handle), "Пакет A");
    EXPECT_EQ(GetPackageDescription(ini.Packages()[2].Handle), QString());

    // B never got a handle, so unloading passes over it and leaves no mark. Handles are null again
    // afterwards.
    ini.UnLoadPackages();
    EXPECT_EQ(PackageLog(), "A+ C+ C- A-"); // last loaded, first unloaded
    for (const TPackageItem& item : ini.Packages())
        EXPECT_EQ(item.Handle, nullptr);
}

TEST_F(Packages, FailedRegistrationIsAnErrorAndIsUndone) {
    LoggedIniFile ini;
    ini.SetStrings({"[Packages]", "R", "N", "missing-package.so", "C"});
    ini.LoadPackages();
    EXPECT_THAT(ini.Log, ElementsAre("[PACKAGES_LOADING]", "R=error", "N=error", "missing-package.so=error",
                                     "C=loaded"));
    ASSERT_EQ(ini.Messages.size(), 3);
    EXPECT_THAT(ini.Messages[0].toStdString(), HasSubstr("Класс уже зарегистрирован"));
    EXPECT_THAT(ini.Messages[1].toStdString(), HasSubstr("VornaPackageRegister"));
    EXPECT_THAT(ini.Messages[2].toStdString(), HasSubstr("missing-package.so: файл пакета не найден"));
    // R had begun registering when it failed, so it is rolled back at once, giving "R+ R-". N and
    // the missing file never got that far.
    EXPECT_EQ(PackageLog(), "R+ R- C+");
    // Adds only "C-": packages that failed to load are not unregistered a second time.
    ini.UnLoadPackages();
    EXPECT_EQ(PackageLog(), "R+ R- C+ C-");
}

// Loads of one package are counted. Both calls return the same handle, the first unload changes
// nothing visible, and only the second unregisters the package.
TEST_F(Packages, PackageLoadedTwiceIsRegisteredOnce) {
    void* first = LoadPackage("A");
    void* second = LoadPackage("a"); // found ignoring case
    EXPECT_EQ(first, second);
    EXPECT_EQ(PackageLog(), "A+");
    UnloadPackage(second);
    EXPECT_EQ(PackageLog(), "A+");
    UnloadPackage(first);
    EXPECT_EQ(PackageLog(), "A+ A-");
    // Called directly, LoadPackage raises. LoadPackages turns the same failure into an event and
    // goes on with the next name.
    EXPECT_THROW(LoadPackage("B"), EPackageError);
}

TEST_F(Packages, PlainListsLoadLibrariesWithoutRegistering) {
    LoggedIniFile ini;
    TPackageList list{{"A", nullptr}, {"B", nullptr}, {"N", nullptr}};
    // This path opens libraries but registers nothing, so N succeeds here although LoadPackages
    // rejects it, and the package log stays empty.
    ini.DoLoadPackageList(list);
    EXPECT_THAT(ini.Events, ElementsAre("loading A", "loading B", "error B", "loading N"));
    EXPECT_THAT(ini.Loaded, ElementsAre("A+", "B0", "N+"));
    EXPECT_TRUE(ini.Log.isEmpty());
    EXPECT_EQ(PackageLog(), "");
    ini.DoUnloadPackageList(list);
    EXPECT_EQ(PackageLog(), "");
    for (const TPackageItem& item : list)
        EXPECT_EQ(item.Handle, nullptr);
}

TEST_F(QzRegistry, RegKeysAndStringValues) {
    CreateRegKey("Software\\Classes\\vorna", "URL Protocol", "Открыть", HKEY_CURRENT_USER);
    EXPECT_EQ(GetRegStringValue("Software\\Classes\\VORNA", "url protocol", HKEY_CURRENT_USER), "Открыть");
    EXPECT_EQ(GetRegStringValue("Software\\Classes\\vorna", "none", HKEY_CURRENT_USER), QString());
    EXPECT_EQ(GetRegStringValue("Software\\Nothing", "x", HKEY_CURRENT_USER), QString());
    // Marks the length limit: a value of 256 characters reads as empty rather than cut short,
    // while one of 255 comes back whole.
    CreateRegKey("Software\\Classes\\vorna", "Long", QString(256, 'x'), HKEY_CURRENT_USER);
    EXPECT_EQ(GetRegStringValue("Software\\Classes\\vorna", "Long", HKEY_CURRENT_USER), QString());
    CreateRegKey("Software\\Classes\\vorna", "Edge", QString(255, 'x'), HKEY_CURRENT_USER);
    EXPECT_EQ(GetRegStringValue("Software\\Classes\\vorna", "Edge", HKEY_CURRENT_USER).size(), 255);

    // The hive path runs through "blocker", which is created as a plain file. No folder can exist
    // under it, so writing the machine hive has to fail.
    SetEnv("VORNA_MACHINE_HIVE", Path("blocker/machine.hive"));
    QFile blocker(Path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        CreateRegKey("Software\\x", "v", "1", HKEY_LOCAL_MACHINE);
        FAIL() << "no error";
    } catch (const ERegistrationError& e) {
        EXPECT_EQ(e.Message(), "Error creating system registry entry");
    }
}

TEST_F(QzRegistry, RegisteredOwnerIsLeftAloneWithoutTheKey) {
    QString owner = "before", organization = "before";
    GetRegisteredOwner(owner, organization);
    EXPECT_EQ(owner, "before");
    EXPECT_EQ(organization, "before");
    const RegKey key = RegKey(HKEY_LOCAL_MACHINE).Create("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    key.SetValue("RegisteredOwner", RegValue::String("Иванов"));
    // Once the key exists both outputs are assigned: the missing organization becomes empty
    // instead of keeping "before".
    GetRegisteredOwner(owner, organization);
    EXPECT_EQ(owner, "Иванов");
    EXPECT_EQ(organization, QString());
    // A value of the wrong type is an error, unlike a missing one, which reads as empty.
    key.SetValue("RegisteredOrganization", RegValue::Integer(1));
    EXPECT_THROW(GetRegisteredOwner(owner, organization), ESysRegistryError);
}
