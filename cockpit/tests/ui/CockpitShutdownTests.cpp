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
        ASSERT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register");
        ASSERT_EQ(cockpit.History()->Count(), 1);
        EXPECT_EQ(cockpit.History()->Captions(0), Q("Окно модуля"));
    }
    EXPECT_EQ(qgetenv("VORNA_TEST_PACKAGE_LOG"), "register window-freed unregister");
    EXPECT_TRUE(answers.Requests().empty());
}

} // namespace
