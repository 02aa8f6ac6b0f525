// The demo site's installer as a user starts it by hand: asked for help, or given an option it
// does not know, it prints its usage with every option, installs nothing and shows no password.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

struct TDemoSiteRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs DemoSite in `folder` (its working folder) to its end.
TDemoSiteRun RunDemoSite(const QString& folder, const QStringList& arguments) {
    EnsureApplication();
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Were anything installed, it would go to the test's folder, never to the user's.
    env.insert(QStringLiteral("VORNA_INSTALL_ROOT"), folder + QStringLiteral("/root"));
    env.insert(QStringLiteral("VORNA_MACHINE_HIVE"), folder + QStringLiteral("/machine.hive"));
    env.insert(QStringLiteral("VORNA_USER_HIVE"), folder + QStringLiteral("/user.hive"));
    env.insert(QStringLiteral("VORNA_DEMO_HASH_ROUNDS"), QStringLiteral("1000"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORNA_DEMOSITE_EXE), arguments);
    TDemoSiteRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// What the usage names: the site folder and every option.
void ExpectWholeUsage(const QString& text) {
    for (const char* part :
         {"Использование: DemoSite <папка сайта>", "--port <порт>", "--branch <папка филиала>", "-h, --help"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("пароль"))) << text.toStdString();
}

TEST(DemoSiteProgram, HelpAndUnknownOptionsPrintTheUsageAndInstallNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {"help", {QStringLiteral("--help")}, 0},
        {"short help", {QStringLiteral("-h")}, 0},
        {"help after the folder", {QStringLiteral("site"), QStringLiteral("--help")}, 0},
        {"unknown option", {QStringLiteral("--verbose")}, 2},
        {"unknown option after the folder", {QStringLiteral("site"), QStringLiteral("-x")}, 2},
        {"a port that is no number",
         {QStringLiteral("site"), QStringLiteral("--port"), QStringLiteral("http")},
         2},
        {"an option without its value", {QStringLiteral("site"), QStringLiteral("--branch")}, 2},
        {"two folders", {QStringLiteral("site"), QStringLiteral("other")}, 2},
        {"no folder", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TDemoSiteRun run = RunDemoSite(folder.path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.exitCode == 0) {
            ExpectWholeUsage(run.out);
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        } else {
            // The usage goes with the reason to the standard error; the output stays empty.
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("DemoSite: "))) << run.err.toStdString();
            ExpectWholeUsage(run.err);
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        }
        // Nothing was made: no site, no folder named after an option, no hive.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
}

} // namespace
