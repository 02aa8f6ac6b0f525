// The remote server control before its window: the port it dials, the service of this site and
// the start of a service that does not run, with the manager faked or played by a script.

#include "MonitorStartup.h"
#include "MonitorSettings.h"
#include "ServerService.h"

#include <coreui/QzDialogAnswers.h>
#include <service/ServiceUnit.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Entries are tried from left to right, and one that is no port is skipped: in "0,70000,9000" the
// 0 and the 70000 lie outside 1 to 65535, so 9000 wins. Spaces around a number do no harm, and a
// list without a usable entry gives 211.
TEST(MonitorSettingsTest, ThePortIsTheFirstEntryThatIsAPortNumber) {
    const std::vector<std::pair<const char*, quint16>> cases{
        {"abc,8080", 8080},     {"", 211},          {"x,y", 211}, {" 2211 ", 2211}, {"2211,2212", 2211},
        {"0,70000,9000", 9000}, {"-5, 7000", 7000}, {",,", 211},
    };
    for (const auto& [ports, port] : cases)
        EXPECT_EQ(MonitorPort(QString::fromUtf8(ports)), port) << ports;
}

// The service manager as a test plays it: what it answers, and what it was asked.
struct FakeService : IServerService {
    bool installed = true;
    std::vector<bool> running; // answers in turn; the last one repeats
    std::vector<bool> starts;  // answers in turn; the last one repeats
    int installedAsked = 0;
    int runningAsked = 0;
    int startAsked = 0;

    bool Installed() override {
        ++installedAsked;
        return installed;
    }
    bool Running() override { return Next(running, runningAsked); }
    bool Start() override { return Next(starts, startAsked); }

private:
    // The count goes up with each question while the index stops at the last answer: {false,
    // false, true} gives false, false, then true for good. The list must not be empty when asked,
    // because at() then throws; a test that sets no `starts` therefore also fails if a start is
    // tried.
    static bool Next(const std::vector<bool>& answers, int& asked) {
        const size_t at = std::min(size_t(asked++), answers.size() - 1);
        return answers.at(at);
    }
};

TMonitorTarget ServiceTarget(bool service = true) {
    TMonitorTarget target;
    target.Service = service;
    return target;
}

TEST(MonitorStartupTest, AServerStartedAsAProgramOnlyGetsTheBox) {
    FakeService service;
    // The service would answer that it runs, so only the target can be the cause of the refusal.
    service.running = {true};
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(EnsureServiceRunning(ServiceTarget(false), service));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, SNotInstalledAsService);
    EXPECT_EQ(answers.Requests()[0].Caption, MonitorTitle);
    // A sum of zero shows that the target settles the matter before the manager is asked anything.
    EXPECT_EQ(service.installedAsked + service.runningAsked + service.startAsked, 0);
}

TEST(MonitorStartupTest, AServiceNotInstalledForThisSiteGetsTheSameBox) {
    FakeService service;
    service.installed = false;
    // Running is not enough: a service that belongs to another site must still be turned down.
    service.running = {true};
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(EnsureServiceRunning(ServiceTarget(), service));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, SNotInstalledAsService);
    EXPECT_EQ(service.startAsked, 0);
}

TEST(MonitorStartupTest, AServiceThatDoesNotRunIsStartedAndAskedAboutUntilItRunsOrTheUserGivesUp) {
    {
        SCOPED_TRACE("started at the first try: no question");
        FakeService service;
        // Running would say false for good, so the success below rests on the answer of Start
        // alone.
        service.running = {false};
        service.starts = {true};
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        EXPECT_TRUE(EnsureServiceRunning(ServiceTarget(), service));
        EXPECT_EQ(service.startAsked, 1);
    }
    {
        SCOPED_TRACE("failed twice, then running when looked at again");
        FakeService service;
        // The first look and start fail and the first "Да" is given; the second look and start
        // fail and the second "Да" is given; the third look finds the service running. As each
        // start fails, success can only come from Running, after two starts and two questions.
        service.running = {false, false, true};
        service.starts = {false};
        TQzDialogAnswerScope answers(
            {TQzDialogAnswer::Press(QStringLiteral("Да")), TQzDialogAnswer::Press(QStringLiteral("Да"))});
        EXPECT_TRUE(EnsureServiceRunning(ServiceTarget(), service));
        EXPECT_EQ(service.startAsked, 2);
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, SStartRetry);
        EXPECT_EQ(answers.Requests()[0].Caption, MonitorTitle);
        EXPECT_EQ(answers.Requests()[0].Captions(),
                  (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    }
    {
        SCOPED_TRACE("the user gives up");
        FakeService service;
        service.running = {false};
        service.starts = {false};
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        EXPECT_FALSE(EnsureServiceRunning(ServiceTarget(), service));
        // "Нет" ends the matter without another start.
        EXPECT_EQ(service.startAsked, 1);
    }
}

// A unit folder and a systemctl played by a shell script that logs its calls and keeps the
// service's state in a file.
class SystemdServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without its folder.
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("units")));
        QDir().mkpath(dir.filePath(QStringLiteral("site")));
        manager.UnitFolder = dir.filePath(QStringLiteral("units"));
        // Only the path is set here. The command does not exist until WriteSystemctl creates it,
        // so a test that needs no manager can do without.
        manager.Systemctl = dir.filePath(QStringLiteral("systemctl"));
    }
    void WriteUnit(const QString& root) {
        TServiceUnit unit;
        unit.Name = ServerServiceName;
        unit.Description = QStringLiteral("VORNA Application Server");
        unit.ExecStart = {QStringLiteral("/opt/vorna/bin/ServerHost")};
        // The install root is the second of two variables, so the reader has to pick it by name
        // and not by place.
        unit.Environment << QStringLiteral("VORNA_MACHINE_HIVE=/srv/hive")
                         << QStringLiteral("VORNA_INSTALL_ROOT=") + root;
        // WriteOnly truncates, so a second call replaces the unit of the first.
        QFile file(manager.UnitFile(ServerServiceName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ServiceUnitText(unit).toUtf8());
    }
    // `startWorks`: "start" makes the service active.
    void WriteSystemctl(bool startWorks) {
        // The mere existence of this file means "active"; its content plays no part.
        const QString state = dir.filePath(QStringLiteral("active"));
        const QString log = dir.filePath(QStringLiteral("calls"));
        // Each call appends its arguments as one line to the log. "is-active" ends with the exit
        // code of `test -e`, 0 when the state file is there, and "start" either creates that file
        // or prints a text and exits with 1. The quotes keep paths with spaces whole.
        const QByteArray script =
            "#!/bin/sh\n"
            "echo \"$@\" >> '" +
            log.toUtf8() +
            "'\n"
            "case \"$1\" in\n"
            "is-active) test -e '" +
            state.toUtf8() +
            "' ;;\n"
            "start) " +
            (startWorks ? "touch '" + state.toUtf8() + "'" : QByteArray("echo failed; exit 1")) +
            " ;;\n"
            "*) exit 2 ;;\n"
            "esac\n";
        QFile file(manager.Systemctl);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        // Without the execute bit the script could not be started as a command.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList Calls() const {
        QFile file(dir.filePath(QStringLiteral("calls")));
        // The log appears with the first call, so a missing file reads as no calls.
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    QString Site() const { return dir.filePath(QStringLiteral("site")); }

    QTemporaryDir dir;
    TServiceManager manager;
};

TEST_F(SystemdServiceTest, TheUnitCountsOnlyWhenItNamesThisSite) {
    TSystemdServerService service(manager, Site(), 1000);
    // No unit has been written yet. Installed must say no to a missing file as it does to another
    // site's unit, and none of these checks needs a systemctl.
    EXPECT_FALSE(service.Installed());
    WriteUnit(dir.filePath(QStringLiteral("other")));
    EXPECT_FALSE(service.Installed());
    WriteUnit(Site() + QStringLiteral("/./"));
    EXPECT_TRUE(service.Installed());
    // A folder with the manager's special characters is read back as it was written.
    const QString odd = dir.filePath(QStringLiteral("site \"100%\" $HOME\\x"));
    ASSERT_TRUE(QDir().mkpath(odd));
    WriteUnit(odd);
    // Quotes and backslash are undone by UnitWords and the percent sign by UnitEnvironment, while
    // $HOME has to come through as plain text.
    EXPECT_TRUE(TSystemdServerService(manager, odd, 1000).Installed());
}

TEST_F(SystemdServiceTest, AStartSucceedsWhenTheServiceIsActiveAfterIt) {
    WriteSystemctl(true);
    TSystemdServerService service(manager, Site(), 5000);
    EXPECT_FALSE(service.Running());
    EXPECT_TRUE(service.Start());
    EXPECT_TRUE(service.Running());
    // The four calls are the Running before the start, the start itself, the single look inside
    // Start, and the Running after it. The script creates the state file before it ends, so the
    // first look already succeeds and no poll is repeated.
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("is-active --quiet QzQuarvoService.service"),
                                    QStringLiteral("start QzQuarvoService.service"),
                                    QStringLiteral("is-active --quiet QzQuarvoService.service"),
                                    QStringLiteral("is-active --quiet QzQuarvoService.service")}));
}

TEST_F(SystemdServiceTest, AStartTheManagerRefusesFails) {
    WriteSystemctl(false);
    TSystemdServerService service(manager, Site(), 5000);
    // A refusal returns at once; the 5000 ms are spent only on waiting after an accepted start.
    EXPECT_FALSE(service.Start());
    EXPECT_FALSE(service.Running());
    // A command that cannot be launched gives -1, which Start treats like a refusal. A new service
    // object is needed, as the first one holds its own copy of the manager.
    manager.Systemctl = dir.filePath(QStringLiteral("no-such-command"));
    EXPECT_FALSE(TSystemdServerService(manager, Site(), 5000).Start());
}

} // namespace
