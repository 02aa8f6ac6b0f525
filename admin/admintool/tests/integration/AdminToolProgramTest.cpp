// AdminTool as a real process on a copy of the demo site, started as a user starts it.

#include "AdminStartup.h"

#include "support/ServerProcess.h"

#include <service/ShowChannel.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Upper bound for each wait in this file, two minutes. The waits return as soon as their condition
// holds, so the size only delays a failure.
constexpr int ProgramTimeoutMs = 120000;

// Starts the program in the constructor, with the site's environment, and kills it in the
// destructor if it still runs, so a failed ASSERT leaves no process behind.
class AdminToolProgram {
public:
    explicit AdminToolProgram(const TServerProcess& site) {
        m_process.setProcessEnvironment(site.Environment());
        m_process.start(QStringLiteral(VORNA_ADMINTOOL_EXE), {});
    }
    ~AdminToolProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            // kill() does not wait for the end, so the process is waited for here, before its
            // QProcess goes.
            m_process.waitForFinished(ProgramTimeoutMs);
        }
    }
    // Waits until the program said `text` on its standard error, or ended.
    bool WaitForError(const QString& text) {
        const QDeadlineTimer deadline(ProgramTimeoutMs);
        // The text is looked for before the state, so words written just before the program ended
        // still count.
        while (!ErrorText().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    QString ErrorText() {
        // Each read hands out only the new bytes. They are gathered and decoded together, so a
        // Cyrillic letter split between two reads still comes out right.
        m_err += m_process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_err;
};

// Waits for the running instance's show socket: it listens once it holds the lock.
bool WaitForListener(const TServerProcess& site, AdminToolProgram& program) {
    const QString socket = InstanceShowSocketName(AdminToolInstanceName, site.Runtime());
    const QDeadlineTimer deadline(ProgramTimeoutMs);
    while (!QFileInfo::exists(socket)) {
        if (program.Process().state() == QProcess::NotRunning || deadline.hasExpired()) return false;
        // Waiting on the process instead of sleeping lets QProcess notice that the program ended;
        // the file is looked for again at least every 100 ms.
        program.Process().waitForReadyRead(100);
    }
    return true;
}

TEST(AdminToolProgramTest, SecondStartEndsWithThreeAndBringsTheFirstForward) {
    TServerProcess site;
    site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    site.InstallDemo(QStringLiteral("admin-pass"), QStringLiteral("user-pass"));
    site.StartOnFreePort();

    AdminToolProgram first(site);
    ASSERT_TRUE(WaitForListener(site, first)) << first.ErrorText().toStdString();
    // The running server of the site is named at start.
    EXPECT_TRUE(first.WaitForError(SServerRunningAtStart)) << first.ErrorText().toStdString();

    // The first instance holds the lock by now, since its socket exists, so this start has to be
    // the one that gives way.
    const TServerProcess::TRun second = site.RunToEnd(QStringLiteral(VORNA_ADMINTOOL_EXE), {});
    EXPECT_EQ(second.exitCode, ecAlreadyRunning) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(SSecondStart));
    EXPECT_TRUE(first.WaitForError(QStringLiteral("окно программы показано"))) << first.ErrorText().toStdString();
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    site.Stop();
}

TEST(AdminToolProgramTest, SiteWithoutSettingsEndsWithOne) {
    TServerProcess site;
    site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without InstallDemo() this test writes Cockpit.ini alone, and the start must fail for want
    // of the server's settings.
    site.Write(QStringLiteral("Bin/Cockpit.ini"), "[Runners]\n");
    const TServerProcess::TRun run = site.RunToEnd(QStringLiteral(VORNA_ADMINTOOL_EXE), {});
    EXPECT_EQ(run.exitCode, ecUnusable);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Не найден файл настроек сервера"))) << run.err.toStdString();
}

} // namespace
