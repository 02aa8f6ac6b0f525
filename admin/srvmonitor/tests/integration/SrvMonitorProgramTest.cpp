// SrvMonitor as a real process on a site of its own, started as a user starts it, on the
// offscreen platform (its boxes go to the standard error and are answered as closing them):
// each way it ends before its login.

#include "MonitorSettings.h"
#include "MonitorStartup.h"
#include "ServerService.h"

#include <service/ServiceUnit.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Applies to the start and to the end separately, so a program that hangs fails its test instead
// of blocking the run.
constexpr int ProgramTimeoutMs = 120000;

// A site folder with the registry hives and user folders of its own, and the variables added.
class TMonitorSite {
public:
    struct TRun {
        // Stays -1 when the program did not start, did not end in time or crashed, so none of
        // these can be taken for one of its own exit codes.
        int exitCode = -1;
        QString err;
    };

    QString Root() const { return m_dir.filePath(QStringLiteral("site")); }
    QString Path(const QString& relative) const { return Root() + u'/' + relative; }
    void SetVariable(const QString& name, const QString& value) { m_variables.insert(name, value); }
    void Write(const QString& relative, const QByteArray& text) const {
        // The parent folders are made first, so a test can name a nested file such as
        // "Bin/ServerHost.ini" in a fresh site. An existing file is overwritten, which lets a test
        // replace what SetUp wrote.
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read(const QString& relative) const {
        QFile file(Path(relative));
        // A missing file reads as empty, so a comparison with the expected text fails plainly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TRun RunToEnd(const QString& program, const QStringList& arguments) const {
        // Starts from the caller's environment, which the child still needs for things like its
        // library paths, and then points the site, the hives and the user folders into the
        // temporary folder, so that a run does not touch the user's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORNA_INSTALL_ROOT"), Root());
        environment.insert(QStringLiteral("VORNA_USER_HIVE"), m_dir.filePath(QStringLiteral("user.hive")));
        environment.insert(QStringLiteral("VORNA_MACHINE_HIVE"),
                           m_dir.filePath(QStringLiteral("machine.hive")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        // Inserted last, so a variable set by the test wins over the caller's and over those
        // above.
        environment.insert(m_variables);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        TRun run;
        if (process.waitForStarted(ProgramTimeoutMs) && process.waitForFinished(ProgramTimeoutMs) &&
            process.exitStatus() == QProcess::NormalExit)
            run.exitCode = process.exitCode();
        // Read even after a failed run, because the tests print this text to explain a wrong exit
        // code.
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_variables;
};

class SrvMonitorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variables only reach the program through RunToEnd; the test process keeps its own
        // environment.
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
        // Write gives no execute bit, and the program has to run this script. It logs into "calls"
        // beside itself, which is the site's root, where the tests look for it; "is-active" exits
        // with 3 and everything else with 1, so the service neither runs nor starts.
        QFile::setPermissions(site.Path(QStringLiteral("systemctl")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Not part of SetUp, because one test needs the unit to be absent. The file name has to be
    // ServerServiceName with ".service", in the folder that VORNA_SYSTEMD_UNIT_DIR names.
    void WriteUnit() {
        TServiceUnit unit;
        unit.Name = ServerServiceName;
        unit.Description = QStringLiteral("VORNA Application Server");
        unit.ExecStart = {QStringLiteral("/opt/vorna/bin/ServerHost")};
        unit.Environment << QStringLiteral("VORNA_INSTALL_ROOT=") + site.Root();
        site.Write(QStringLiteral("units/QzQuarvoService.service"), ServiceUnitText(unit).toUtf8());
    }
    // The macro has to expand to a string literal, as QStringLiteral takes nothing else.
    TMonitorSite::TRun Run() const { return site.RunToEnd(QStringLiteral(VORNA_SRVMONITOR_EXE), {}); }

    TMonitorSite site;
};

TEST_F(SrvMonitorProgramTest, AServerStartedAsAProgramGetsOnlyTheBox) {
    // The unit is right for this site, so the box can only come from the Start=Application written
    // next.
    WriteUnit();
    site.Write(QStringLiteral("Bin/ServerHost.ini"), "[MAIN]\nStart=Application\n");
    const TMonitorSite::TRun run = Run();
    EXPECT_EQ(run.exitCode, mcNoService) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(SNotInstalledAsService)) << run.err.toStdString();
    // The script creates this file at its first call; its absence shows that the manager was never
    // asked.
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("calls"))));
}

TEST_F(SrvMonitorProgramTest, AServiceWithoutAUnitForThisSiteGetsTheSameBox) {
    // The settings say "Service" but the unit folder is empty, so this ends at the installed check
    // with the same code and text as a server started as a program.
    const TMonitorSite::TRun run = Run();
    EXPECT_EQ(run.exitCode, mcNoService) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(SNotInstalledAsService)) << run.err.toStdString();
}

TEST_F(SrvMonitorProgramTest, AServiceThatWillNotStartIsAskedAboutAndNoEndsTheProgram) {
    WriteUnit();
    const TMonitorSite::TRun run = Run();
    EXPECT_EQ(run.exitCode, mcNoService) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(SStartRetry)) << run.err.toStdString();
    // Exactly two calls: "is-active" answers 3, so a start is tried; that exits with 1, so Start
    // returns without polling. Closing the box counts as no, hence no second start.
    EXPECT_EQ(QString::fromUtf8(site.Read(QStringLiteral("calls"))),
              QStringLiteral("is-active --quiet QzQuarvoService.service\nstart QzQuarvoService.service\n"));
}

} // namespace
