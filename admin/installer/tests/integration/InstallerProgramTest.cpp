// Installer as a real process, started as a user starts it, on an install root of its own.

#include "support/PackageFolder.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// In milliseconds, two minutes. It bounds the start, the wait for the message and the end
// separately, so a program that hangs fails the test instead of blocking it.
constexpr int ProgramTimeoutMs = 120000;

class InstallerProgramTest : public PackageFolder {};

TEST_F(InstallerProgramTest, ShowsItsWindowOverTheInstallRootAndEndsOnATerminationRequest) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child needs no display this way; its window is built and shown in memory.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VORNA_INSTALLER_EXE), {});
    ASSERT_TRUE(program.waitForStarted(ProgramTimeoutMs));
    QByteArray err;
    const QByteArray shown =
        QStringLiteral("окно мастера открыто, папка дистрибутивов %1/").arg(Root()).toUtf8();
    const QDeadlineTimer deadline(ProgramTimeoutMs);
    // The message may arrive in pieces, so each read is appended and the whole text is searched
    // again. The loop also ends when the process dies or time runs out, and the assertion below
    // then prints what was collected.
    while (!err.contains(shown) && program.state() == QProcess::Running && !deadline.hasExpired()) {
        program.waitForReadyRead(100);
        err += program.readAllStandardError();
    }
    ASSERT_TRUE(err.contains(shown)) << err.toStdString();
    // On Unix this sends SIGTERM, whose default action would count as a crash exit. A normal exit
    // with code 0 therefore needs the program to handle the request itself.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(ProgramTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace
