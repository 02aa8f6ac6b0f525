// The console's shut-down frees the objects of its plug-ins (their windows) before it unloads the
// plug-ins' libraries.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/InstallRootSettings.h"
#include "support/ServersFixture.h"

#include <Cockpit.h>
#include <HistoryList.h>

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/FormClasses.h>
#include <modkit/QzRunner.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class CockpitShutdown : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        qputenv("VORNA_TEST_PACKAGE_LOG", "");
        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::link(QStringLiteral(VORNA_TEST_LIBS_DIR "/libplugwin.so"), bin + Q("plugwin.so")));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Plugins]\nplugwin.so\n");
        ini.close();
        servers.Write({Q("[Закрыт]"), Q("ConnectionType=2"), Q("Host=localhost"),
                       Q("Port=%1").arg(ClosedPort()), Q("ConnectName=CT_BROKER")});
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), Q("пароль")));
    }
    void TearDown() override {
        SetLoginService(nullptr);
        InstallRootSettings::TearDown();
    }

    TServersFile servers;
};

TEST_F(CockpitShutdown, PluginWindowsAreFreedBeforeThePluginIsUnloaded) {
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    {
        auto ini = std::make_unique<TDeskClientIni>(nullptr, nullptr, false, false);
        TCockpit cockpit(std::move(ini), {Q("Cockpit"), Q("/server=Закрыт")});
        cockpit.Start();
        // The plug-ins load from the event loop once the window is up.
        while (cockpit.PackagesPending())
            QCoreApplication::processEvents();
        ASSERT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register");
        // Listed beside the catalog pane, which opened itself on the desktop the window found.
        QStringList captions;
        for (int i = 0; i < cockpit.History()->Count(); ++i)
            captions << cockpit.History()->Captions(i);
        EXPECT_TRUE(captions.contains(Q("Окно модуля"))) << captions.join(u',').toStdString();
    }
    EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register window-freed unregister");
    EXPECT_TRUE(answers.Requests().empty());
}

// Nothing is loaded before the window is up; a registry asked before then loads its lists
// (a runner the runners, a form class everything), and a console closed before it loaded a list
// neither loads nor unloads it.
TEST_F(CockpitShutdown, PackagesLoadAfterTheWindowShowsOrWhenARegistryIsAsked) {
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    {
        TCockpit cockpit(std::make_unique<TDeskClientIni>(nullptr, nullptr, false, false),
                         {Q("Cockpit"), Q("/server=Закрыт")});
        cockpit.Start();
        EXPECT_TRUE(cockpit.isVisible());
        EXPECT_TRUE(cockpit.PackagesPending());
        EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "");
        TQzRunnerSupportOptions options;
        EXPECT_EQ(GetConsoleModuleRunner(Q("отчет.xyz"), drmMDIChild, nullptr, options), nullptr);
        EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), ""); // the plug-in is no runner
        EXPECT_TRUE(cockpit.PackagesPending());
        EXPECT_FALSE(GetFormClass(Q("TfrmNobodyRegistered")));
        EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register");
        EXPECT_FALSE(cockpit.PackagesPending());
    }
    EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register window-freed unregister");

    qputenv("VORNA_TEST_PACKAGE_LOG", "");
    {
        TCockpit cockpit(std::make_unique<TDeskClientIni>(nullptr, nullptr, false, false),
                         {Q("Cockpit"), Q("/server=Закрыт")});
        cockpit.Start();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "");
    EXPECT_TRUE(answers.Requests().empty());
}

TEST_F(CockpitShutdown, AConsoleClosedBeforeItsPackagesLoadedGoesWithoutThem) {
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
    {
        TCockpit cockpit(std::make_unique<TDeskClientIni>(nullptr, nullptr, false, false),
                         {Q("Cockpit"), Q("/server=Закрыт")});
        cockpit.Start();
        cockpit.close();
        EXPECT_FALSE(cockpit.isVisible());
        QCoreApplication::processEvents();
        EXPECT_TRUE(cockpit.PackagesPending());
    }
    EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "");
}

// A package that cannot be loaded is offered with the splash's question once the lists are loaded
// (the window is up by then); the others load all the same, and "Нет" keeps the console open.
TEST_F(CockpitShutdown, AFailedPackageIsOfferedOnceTheListsAreLoaded) {
    {
        QFile ini(DeskClientSettings().GetBinPath() + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Runners]\nnosuch.so\n[Plugins]\nplugwin.so\n");
    }
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
    {
        auto splash = std::make_unique<TfrmSplash>();
        auto ini = std::make_unique<TDeskClientIni>(splash->LoadingHandler(), splash->ErrorHandler(), false, false);
        TCockpit cockpit(std::move(ini), {Q("Cockpit"), Q("/server=Закрыт")}, std::move(splash));
        cockpit.Start();
        EXPECT_TRUE(answers.Requests().empty());
        while (cockpit.PackagesPending())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.Requests().size(), 1u);
        const QString text = answers.Requests()[0].Text;
        EXPECT_TRUE(text.startsWith(SplashFailuresHeader)) << text.toStdString();
        EXPECT_TRUE(text.contains(Q("nosuch.so: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(SplashCloseQuestion)) << text.toStdString();
        EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register");
        EXPECT_TRUE(cockpit.isVisible());
    }
    EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register window-freed unregister");
}

} // namespace
