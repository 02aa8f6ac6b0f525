// ConfigTool as a real process on a site of the test's own, started as a user starts it: the
// system ending it (SIGTERM) closes it as "Отмена" does, writing nothing.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the built program on a temporary site of three ini files, with the site root, hives and
// XDG folders redirected through the environment, and waits until its standard error reports the
// configuration as open. Only then is the program told to end, its exit checked and the files
// compared byte for byte. Starting, opening and ending each get this limit of their own, two
// minutes, instead of sharing one.
constexpr int ProgramTimeoutMs = 120000;

TEST(ConfigToolProgramTest, EndedByTheSystemItWritesNothingAndEndsWithZero) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("site"));
    QDir().mkpath(root + QStringLiteral("/Bin"));
    const std::vector<std::pair<QString, QByteArray>> files{
        {QStringLiteral("Cockpit.ini"), "[Runners]\nlibvorna_formrun.so\n"},
        {QStringLiteral("ServerHost.ini"), "; kept\n[MAIN]\nStart=Service\n"},
        {QStringLiteral("appserver.ini"), "[Демо]\nPort=2211\n"},
    };
    for (const auto& [name, text] : files) {
        QFile file(root + QStringLiteral("/Bin/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the dialog open on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VORNA_INSTALL_ROOT"), root);
    environment.insert(QStringLiteral("VORNA_USER_HIVE"), dir.filePath(QStringLiteral("user.hive")));
    environment.insert(QStringLiteral("VORNA_MACHINE_HIVE"), dir.filePath(QStringLiteral("machine.hive")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VORNA_CONFIGTOOL_EXE), {});
    ASSERT_TRUE(program.waitForStarted(ProgramTimeoutMs));

    QByteArray err;
    const QDeadlineTimer deadline(ProgramTimeoutMs);
    // The loop also stops when the process ends early, so a failed start is reported at once with
    // its error text, not after the full timeout.
    while (!err.contains("открыта конфигурация") && program.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        // QProcess waits on standard output by default, so text on standard error does not end
        // this wait; the 100 ms step bounds how late it is noticed.
        program.waitForReadyRead(100);
        err += program.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("открыта конфигурация")) << err.toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(ProgramTimeoutMs));
    // A process killed by the default action of SIGTERM would be reported as CrashExit, so this
    // proves the program handled the signal itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << QByteArray(err + program.readAllStandardError()).toStdString();
    for (const auto& [name, text] : files) {
        QFile file(root + QStringLiteral("/Bin/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text) << name.toStdString();
    }
}

} // namespace
