// The demo site on a PostgreSQL cluster of the test's own, stopped and started again three times
// under the running server: requests fail in Russian while it is down and succeed after it is
// back, without a restart of the server; the log has one line per outage.

#include "support/DemoOutage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The test program's application, made here when no other test made it first.
void EnsureOutageTestApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "serverhost_pg_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Runs scripts/pg.sh; its last line of output.
QString PgScript(const QString& command, const QString& dir) {
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(VORNA_SOURCE_DIR "/scripts/pg.sh"), command, dir});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        ADD_FAILURE() << "pg.sh " << command.toStdString()
                      << " failed: " << script.readAllStandardError().toStdString();
        return QString();
    }
    const QStringList lines =
        QString::fromUtf8(script.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    return lines.last();
}

struct OwnCluster {
    QTemporaryDir dir{QStringLiteral("/tmp/vorna-pg-outage.XXXXXX")};
    QString connInfo;
    OwnCluster() { connInfo = PgScript(QStringLiteral("start"), dir.path()); }
    ~OwnCluster() { PgScript(QStringLiteral("stop"), dir.path()); }
};

TEST(DatabaseOutage, TheServerRidesOutPostgreSQLStoppedAndStarted) {
    EnsureOutageTestApp();
    OwnCluster cluster;
    ASSERT_FALSE(cluster.connInfo.isEmpty());
    TServerProcess site;
    site.Write(QStringLiteral("Bin/dbconnect.ini"),
               QStringLiteral("[DEMO]\nConnectionString=Provider=PostgreSQL;%1\nHint=Магазин на PostgreSQL\n"
                              "DriverFamily=dfADO\n")
                   .arg(cluster.connInfo)
                   .toUtf8());
    CheckDemoRidesOutOutages(
        site, [&] { PgScript(QStringLiteral("halt"), cluster.dir.path()); },
        [&] { PgScript(QStringLiteral("resume"), cluster.dir.path()); }, 3);
}

} // namespace
