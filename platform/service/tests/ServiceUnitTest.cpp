// Service units written into a folder of the test's own, with a stand-in for the manager's
// command that records how it was called (and fails when told to).

#include "service/ServiceUnit.h"
#include "service/ServiceError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test has its own folder, unit and call
// record, and starts with no recorded calls.
struct ServiceUnits : ::testing::Test {
    QTemporaryDir dir;
    TServiceManager manager;
    TServiceUnit unit;

    void SetUp() override {
        manager.UnitFolder = dir.path();
        manager.Systemctl = dir.filePath(QStringLiteral("systemctl"));
        // The command's path must be set before this, because WriteSystemctl creates the script at
        // manager.Systemctl.
        WriteSystemctl(0);
        unit.Name = QStringLiteral("QzQuarvoService");
        unit.Description = QStringLiteral("VORNA Application Server");
        unit.ExecStart = {QStringLiteral("/opt/vorna 4/bin/ServerHost")};
        // The space, the percent sign and the non-ASCII letters make the value depend on quoting,
        // escaping and UTF-8.
        unit.Environment = {QStringLiteral("VORNA_INSTALL_ROOT=/srv/сайт 100%")};
        unit.User = QStringLiteral("vorna");
    }
    // The manager's command: appends its arguments to "calls" and exits with `code`.
    void WriteSystemctl(int code) {
        QFile script(manager.Systemctl);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The two-argument arg fills %1 and %2 in one pass and leaves %3 for the exit code. With
        // code 1 the script records its arguments, prints Access denied to stderr and exits 1;
        // with 0 the middle line is absent.
        script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n%2exit %3\n")
                         .arg(dir.filePath(QStringLiteral("calls")),
                              code ? QStringLiteral("echo 'Access denied' >&2\n") : QString())
                         .arg(code)
                         .toUtf8());
        // Closing flushes the text and drops the write handle; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Calls gather over the whole test, one line each; the text is empty until the command has
    // first run.
    QString Calls() {
        QFile file(dir.filePath(QStringLiteral("calls")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString UnitText() {
        QFile file(manager.UnitFile(unit.Name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(ServiceUnits, TheUnitRunsTheProgramWithItsValuesQuoted) {
    // Quotes keep the path with its space one argument, and 100% becomes 100%% because systemd
    // reads a single percent sign as the start of a specifier.
    EXPECT_EQ(ServiceUnitText(unit).toStdString(), "[Unit]\n"
                                                   "Description=VORNA Application Server\n"
                                                   "Wants=network-online.target\n"
                                                   "After=network-online.target\n"
                                                   "\n"
                                                   "[Service]\n"
                                                   "Type=exec\n"
                                                   "ExecStart=\"/opt/vorna 4/bin/ServerHost\"\n"
                                                   "Environment=\"VORNA_INSTALL_ROOT=/srv/сайт 100%%\"\n"
                                                   "User=vorna\n"
                                                   "Restart=on-failure\n"
                                                   "\n"
                                                   "[Install]\n"
                                                   "WantedBy=multi-user.target\n");
    unit.NotifyReady = true;
    // The quote and the backslash each gain a backslash, and $HOME becomes $$HOME so that systemd
    // passes it on literally instead of expanding a variable.
    unit.ExecStart << QStringLiteral("a\"b\\c$HOME");
    const QString text = ServiceUnitText(unit);
    EXPECT_TRUE(text.contains(QStringLiteral("Type=notify\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" \"a\\\"b\\\\c$$HOME\"\n")));
    // A line break would end the Description line and let the rest be read as a line of its own,
    // so the text is refused rather than written.
    unit.Description = QStringLiteral("две\nстроки");
    EXPECT_THROW(ServiceUnitText(unit), EServiceError);
}

TEST_F(ServiceUnits, InstallWritesAndEnablesUninstallStopsAndRemoves) {
    InstallService(unit, manager);
    EXPECT_EQ(UnitText(), ServiceUnitText(unit));
    // The reload comes before enable, so the manager has read the new file by the time it is asked
    // to enable the unit.
    EXPECT_EQ(Calls(), QStringLiteral("daemon-reload\nenable QzQuarvoService.service\n"));
    UninstallService(unit.Name, manager);
    EXPECT_FALSE(QFile::exists(manager.UnitFile(unit.Name)));
    // Only the end is compared, since the two lines from the install still stand before it.
    EXPECT_TRUE(Calls().endsWith(QStringLiteral("disable --now QzQuarvoService.service\ndaemon-reload\n")));
    try {
        // The unit file is already gone, so a second uninstall must raise; FAIL is reached only if
        // it returns normally.
        UninstallService(unit.Name, manager);
        FAIL();
    } catch (const EServiceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Служба QzQuarvoService не установлена"));
    }
}

TEST_F(ServiceUnits, TheManagersRefusalAndAFolderThatCannotBeWrittenAreReported) {
    // This overwrites the succeeding script from SetUp. The raised message must carry what the
    // command wrote to stderr, not just the fact that it failed.
    WriteSystemctl(1);
    try {
        InstallService(unit, manager);
        FAIL();
    } catch (const EServiceError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Access denied"))) << e.what();
    }
    manager.UnitFolder = dir.filePath(QStringLiteral("absent/folder"));
    EXPECT_THROW(InstallService(unit, manager), EServiceError);
    manager.Systemctl = dir.filePath(QStringLiteral("no-such-command"));
    // The folder is made writable again so that the command that cannot be started is the only
    // cause of failure left.
    manager.UnitFolder = dir.path();
    EXPECT_THROW(InstallService(unit, manager), EServiceError);
}

TEST(ServiceManager, TheEnvironmentChoosesTheFolderAndTheCommand) {
    // Values inherited from the caller's environment would hide the defaults checked next.
    qunsetenv("VORNA_SYSTEMD_UNIT_DIR");
    qunsetenv("VORNA_SYSTEMCTL");
    EXPECT_EQ(TServiceManager::FromEnvironment().UnitFile(QStringLiteral("x")),
              QStringLiteral("/etc/systemd/system/x.service"));
    qputenv("VORNA_SYSTEMD_UNIT_DIR", "/tmp/units");
    qputenv("VORNA_SYSTEMCTL", "/bin/true");
    // This second call must see the variables just set, so the result of the first may not be
    // cached.
    const TServiceManager chosen = TServiceManager::FromEnvironment();
    EXPECT_EQ(chosen.UnitFolder, QStringLiteral("/tmp/units"));
    EXPECT_EQ(chosen.Systemctl, QStringLiteral("/bin/true"));
    // The environment belongs to the whole process, so values left here would reach tests that run
    // later.
    qunsetenv("VORNA_SYSTEMD_UNIT_DIR");
    qunsetenv("VORNA_SYSTEMCTL");
}

} // namespace
