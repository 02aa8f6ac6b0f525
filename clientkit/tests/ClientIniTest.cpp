/*
 * Checks how TDeskClientIni reads the console ini, loads and unloads the packages, runners and
 * plug-ins it lists, and saves changes back. Each test writes an ini next to links to small test
 * libraries and then compares the load log. The log is kept in an environment variable: a plus
 * marks a load, a minus an unload, so P+ Ra+ Ra- P- means the runner went before the package it
 * followed.
 */
#include "clientkit/ClientIni.h"

#include "support/InstallRootSettings.h"

#include <corelib/ConsoleSettings.h>

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A Bin folder of the test's own, with the test packages under the names the lists use, and
// the console ini written into it.
class ConsoleIni : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        // The variable belongs to the whole process, so it is emptied here or the marks of the
        // previous test would still be in it.
        qputenv("VORNA_TEST_PACKAGE_LOG", "");
        m_bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(m_bin));
        const std::pair<const char*, const char*> links[] = {{"base.so", "libpkgbase.so"},
                                                             {"runa.so", "libruna.so"},
                                                             {"runb.so", "librunb.so"},
                                                             {"pluga.so", "libpluga.so"},
                                                             {"bad.so", "libplugbad.so"}};
        // Links give the libraries the short names that the ini texts use, without copying the
        // files.
        for (const auto& [name, file] : links)
            ASSERT_TRUE(QFile::link(QStringLiteral(VORNA_TEST_LIBS_DIR "/") + QString::fromUtf8(file),
                                    m_bin + QLatin1String(name)))
                << name;
    }
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    void WriteIni(const QByteArray& text) {
        QFile file(m_bin + ClientIniFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray ReadIni() {
        QFile file(m_bin + ClientIniFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray PackageLog() { return qgetenv("VORNA_TEST_PACKAGE_LOG"); }

    QString m_bin;
};

// What the splash would show and what the error handler is told.
struct Events {
    QStringList Shown, Errors;
    TLoadPackageEvent Loading() {
        return [this](TObject*, const QString& text) { Shown << text; };
    }
    TLoadPackageErrorEvent Error() {
        return [this](TObject*, const QString& name, const QString& message) {
            Errors << name + QStringLiteral(": ") + message;
        };
    }
};

TEST_F(ConsoleIni, LoadsPackagesRunnersAndPluginsInOrderAndUnloadsInReverse) {
    // The sections stand in the reverse of the loading order on purpose: the expected log shows
    // that the kind of list decides, not its place in the file.
    WriteIni("[Plugins]\npluga.so\n[Runners]\nruna.so\nbad.so\nrunb.so\n[Packages]\nbase.so\n");
    Events events;
    {
        TDeskClientIni ini(events.Loading(), events.Error(), true, false);
        EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+ G+");
        // A library that gives no title is shown by its file name, and bad.so is announced before
        // its loading fails.
        EXPECT_THAT(events.Shown,
                    ElementsAre("Базовый пакет", "Модуль запуска A", "bad.so", "runb.so", "pluga.so"));
        ASSERT_EQ(events.Errors.size(), 1);
        EXPECT_THAT(events.Errors[0].toStdString(), HasSubstr("bad.so: "));
        EXPECT_THAT(events.Errors[0].toStdString(), HasSubstr("VornaTestFunctionNobodyDefines"));
        ASSERT_EQ(ini.Runners().size(), 3);
        EXPECT_NE(ini.Runners()[0].Handle, nullptr);
        // A failed item keeps its place with a null handle and does not stop the ones after it.
        EXPECT_EQ(ini.Runners()[1].Handle, nullptr);
        EXPECT_NE(ini.Runners()[2].Handle, nullptr);
        EXPECT_NE(ini.Plugins()[0].Handle, nullptr);

        // The console's shut-down: plug-ins, runners, then the packages.
        ini.UnloadPlugins();
        ini.UnloadRunners();
        ini.UnLoadPackages();
        EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+ G+ G- Rb- Ra- P-");
        for (const TPackageItem& item : ini.Runners())
            EXPECT_EQ(item.Handle, nullptr);
    }
    EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+ G+ G- Rb- Ra- P-"); // nothing left to unload
}

TEST_F(ConsoleIni, DestructorUnloadsPluginsAndRunnersButNotPackages) {
    WriteIni("[Packages]\nbase.so\n[Runners]\nruna.so\n[Plugins]\npluga.so\n");
    void* base = nullptr;
    {
        TDeskClientIni ini;
        EXPECT_EQ(PackageLog(), ""); // made without loading
        ini.Load();
        // The handle is taken while the object still exists, because its destructor leaves
        // packages loaded and they have to be unloaded by hand below.
        base = ini.Packages()[0].Handle;
    }
    EXPECT_EQ(PackageLog(), "P+ Ra+ G+ G- Ra-");
    UnloadPackage(base);
    EXPECT_EQ(PackageLog(), "P+ Ra+ G+ G- Ra- P-");
}

// The lists load when first asked for, each as a whole and in the ini's order; what was never
// asked for is neither loaded nor unloaded.
TEST_F(ConsoleIni, PendingListsLoadInOrderWhenFirstAskedFor) {
    WriteIni("[Packages]\nbase.so\n[Runners]\nruna.so\nbad.so\nrunb.so\n[Plugins]\npluga.so\n");
    Events events;
    void* base = nullptr;
    {
        TDeskClientIni ini(events.Loading(), events.Error(), false, false);
        // The loader refers to a local object, so it has to be cleared before that object goes out
        // of scope.
        SetPendingPackagesLoader([&ini](TPackageListKind last) { ini.LoadPending(last); });
        EXPECT_EQ(PackageLog(), "");
        EXPECT_TRUE(ini.Pending(plkPackages));

        // Asking for runners loads everything up to that kind. The plug-ins come later and stay
        // pending.
        EnsurePackagesLoaded(plkRunners); // a runner asked for: the packages come first
        EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+");
        EXPECT_FALSE(ini.Pending(plkRunners));
        EXPECT_TRUE(ini.Pending(plkPlugins));
        EXPECT_EQ(events.Errors.size(), 1); // the broken runner, told at this first use
        EnsurePackagesLoaded(plkPackages);
        EnsurePackagesLoaded(plkRunners);
        EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+"); // each list once
        EXPECT_EQ(events.Errors.size(), 1);
        EXPECT_THAT(events.Shown, ElementsAre("Базовый пакет", "Модуль запуска A", "bad.so", "runb.so"));

        // Load skips what is already there, so the log grows by G+ alone.
        ini.Load(); // the rest: the plug-ins alone
        EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+ G+");
        EXPECT_FALSE(ini.Pending());
        SetPendingPackagesLoader(nullptr);
        base = ini.Packages()[0].Handle;
    }
    EXPECT_EQ(PackageLog(), "P+ Ra+ Rb+ G+ G- Rb- Ra-");
    UnloadPackage(base);
}

TEST_F(ConsoleIni, ListsNeverAskedForAreNotLoadedAtShutDown) {
    WriteIni("[Packages]\nbase.so\n[Runners]\nruna.so\n[Plugins]\npluga.so\n");
    {
        TDeskClientIni ini;
        SetPendingPackagesLoader([&ini](TPackageListKind last) { ini.LoadPending(last); });
        EnsurePackagesLoaded(plkPackages);
        // The owner lets go of the loader before it unloads.
        SetPendingPackagesLoader(nullptr);
        // With the loader gone this request has no effect, and the unload calls below do not load
        // a list first in order to unload it. The log therefore holds the package alone.
        EnsurePackagesLoaded(plkPlugins);
        ini.UnloadPlugins();
        ini.UnloadRunners();
        ini.UnLoadPackages();
    }
    EXPECT_EQ(PackageLog(), "P+ P-");
}

TEST_F(ConsoleIni, OnlyThePackagesListLoadsWithoutRunnersAndPlugins) {
    WriteIni("[Packages]\nbase.so\n[MAIN]\nAutoConnect=Главный\n");
    // The third argument makes the constructor load at once, so P+ is in the log without a call to
    // Load.
    TDeskClientIni ini(nullptr, nullptr, true, false);
    EXPECT_TRUE(ini.Runners().isEmpty());
    EXPECT_TRUE(ini.Plugins().isEmpty());
    EXPECT_EQ(PackageLog(), "P+");
    EXPECT_EQ(ini.AutoConnect(), "Главный");
    ini.UnLoadPackages();
}

// No ini is written here. The getters have to give empty lists, empty strings, zero and false
// rather than fail.
TEST_F(ConsoleIni, MissingFileIsEmptyWithDefaults) {
    TDeskClientIni ini;
    EXPECT_TRUE(ini.Packages().isEmpty());
    EXPECT_TRUE(ini.Runners().isEmpty());
    EXPECT_TRUE(ini.Plugins().isEmpty());
    EXPECT_EQ(ini.AutoConnect(), QString());
    EXPECT_EQ(ini.ICQTiming(), 0);
    EXPECT_FALSE(ini.RegisterNameSpace());
    EXPECT_FALSE(ini.AutoUpdates());
    EXPECT_EQ(ini.ApplicationTitle(), QString());
}

TEST_F(ConsoleIni, MainKeysReadAndDefaultsDeletedOnSave) {
    WriteIni("[MAIN]\nAutoConnect=Сервер\nICQTiming=5\nRegisterNameSpace=1\nAutoUpdates=True\n"
             "ApplicationTitle=Консоль\nOther=kept\n[Runners]\nruna.so\n[Plugins]\npluga.so\nbad.so\n");
    {
        // Nothing is loaded in this test; the names of the lists can be read, extended and saved
        // without their libraries.
        TDeskClientIni ini;
        EXPECT_EQ(ini.AutoConnect(), "Сервер");
        EXPECT_EQ(ini.ICQTiming(), 5);
        EXPECT_TRUE(ini.RegisterNameSpace());
        EXPECT_TRUE(ini.AutoUpdates());
        EXPECT_EQ(ini.ApplicationTitle(), "Консоль");
        // A value set back to its default removes the key instead of writing an empty or zero one.
        ini.SetAutoConnect(QString());
        ini.SetICQTiming(0);
        ini.SetRegisterNameSpace(false);
        ini.SetApplicationTitle(QString());
        ini.Runners().append({QStringLiteral("runb.so"), nullptr});
        ini.UpdateFile();
    }
    const QString text = QString::fromUtf8(ReadIni());
    EXPECT_FALSE(text.contains("AutoConnect"));
    EXPECT_FALSE(text.contains("ICQTiming"));
    EXPECT_FALSE(text.contains("RegisterNameSpace"));
    EXPECT_FALSE(text.contains("ApplicationTitle"));
    EXPECT_TRUE(text.contains("AutoUpdates=True")); // not changed: its line stays as it was
    EXPECT_TRUE(text.contains("Other=kept"));
    // The appended runner has to land inside its own section, straight after the existing entry.
    EXPECT_TRUE(text.contains("[Runners]\nruna.so\nrunb.so\n")) << text.toStdString();

    // Reads the saved file afresh, so that the check covers what was written and not what the
    // first object remembers.
    TDeskClientIni again;
    ASSERT_EQ(again.Runners().size(), 2);
    EXPECT_EQ(again.Runners()[1].Name, "runb.so");
    ASSERT_EQ(again.Plugins().size(), 2);
    EXPECT_EQ(again.Plugins()[1].Name, "bad.so");
    // A negative timing must not be saved either. AutoUpdates, which survived the first save
    // untouched, goes once it is set to false.
    again.SetICQTiming(-3);
    again.SetAutoUpdates(false);
    again.UpdateFile();
    const QString after = QString::fromUtf8(ReadIni());
    EXPECT_FALSE(after.contains("ICQTiming"));
    EXPECT_FALSE(after.contains("AutoUpdates"));
}

} // namespace
