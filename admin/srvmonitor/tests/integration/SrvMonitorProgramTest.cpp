// SrvMonitor as a real process on a site of its own, started as a user starts it, on the
// offscreen platform (its boxes go to the standard error and are answered as closing them):
// each way it ends before its login.

#include "MonitorSettings.h"
#include "MonitorStartup.h"
#include "ServerService.h"

#include "support/ServerProcess.h"

#include <service/ServiceUnit.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class SrvMonitorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        site.SetVariable(QStringLiteral("VORNA_SYSTEMD_UNIT_DIR"), site.Path(QStringLiteral("units")));
        site.SetVariable(QStringLiteral("VORNA_SYSTEMCTL"), site.Path(QStringLiteral("systemctl")));
        QDir().mkpath(site.Path(QStringLiteral("units")));
        site.Write(QStringLiteral("Bin/ServerHost.ini"),
                   "[MAIN]\nStart=Service\n[Socket Server]\nPorts=x,2299\n");
        // The manager knows the service but cannot start it.
        site.Write(QStringLiteral("systemctl"), "#!/bin/sh\n"
                                                "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
                                                "case \"$1\" in is-active) exit 3 ;; *) exit 1 ;; esac\n");
        QFile::setPermissions(site.Path(QStringLiteral("systemctl")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void WriteUnit() {
        TServiceUnit unit;
        unit.Name = ServerServiceName;
        unit.Description = QStringLiteral("VORNA Application Server");
        unit.ExecStart = {QStringLiteral("/opt/vorna/bin/ServerHost")};
        unit.Environment << QStringLiteral("VORNA_INSTALL_ROOT=") + site.Root();
        site.Write(QStringLiteral("units/QzQuarvoService.service"), ServiceUnitText(unit).toUtf8());
    }
    TServerProcess::TRun Run() const { return site.RunToEnd(QStringLiteral(VORNA_SRVMONITOR_EXE), {}); }

    TServerProcess site;
};

TEST_F(SrvMonitorProgramTest, AServerStartedAsAProgramGetsOnlyTheBox) {
    WriteUnit();
    site.Write(QStringLiteral("Bin/ServerHost.ini"), "[MAIN]\nStart=Application\n");
    const TServerProcess::TRun run = Run();
    EXPECT_EQ(run.exitCode, mcNoService) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(SNotInstalledAsService)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("calls"))));
}

TEST_F(SrvMonitorProgramTest, AServiceWithoutAUnitForThisSiteGetsTheSameBox) {
    const TServerProcess::TRun run = Run();
    EXPECT_EQ(run.exitCode, mcNoService) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(SNotInstalledAsService)) << run.err.toStdString();
}

TEST_F(SrvMonitorProgramTest, AServiceThatWillNotStartIsAskedAboutAndNoEndsTheProgram) {
    WriteUnit();
    const TServerProcess::TRun run = Run();
    EXPECT_EQ(run.exitCode, mcNoService) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(SStartRetry)) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(site.Read(QStringLiteral("calls"))),
              QStringLiteral("is-active --quiet QzQuarvoService.service\nstart QzQuarvoService.service\n"));
}

} // namespace
