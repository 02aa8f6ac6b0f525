// The real Cockpit program as a process of its own on the offscreen platform: it starts, comes
// up offline when the server of its switch cannot be reached, and keeps running until stopped.

#include "support/ServerProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "cockpit_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// How long the console gets to fail on its own before the test stops it; a console that runs
// passes however slow the machine is.
constexpr int RunningCheckMs = 5000;

TEST(CockpitProgram, StartsOfflineAndRunsUntilStopped) {
    App();
    TServerProcess site;
    site.Write(QStringLiteral("Bin/Cockpit.ini"), QByteArray("[MAIN]\nApplicationTitle=Консоль теста\n"));
    QProcess console;
    QProcessEnvironment env = site.Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(VORNA_COCKPIT_EXE), {QStringLiteral("/server=Нет такого")});
    ASSERT_TRUE(console.waitForStarted()) << console.errorString().toStdString();
    EXPECT_FALSE(console.waitForFinished(RunningCheckMs)) << "exit " << console.exitCode() << ":\n"
                                                          << console.readAllStandardError().toStdString();
    console.kill();
    console.waitForFinished();
    EXPECT_FALSE(console.readAllStandardError().contains("Sanitizer"));
}

} // namespace
