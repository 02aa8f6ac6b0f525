// The demo site with its database on PostgreSQL: only its connection settings differ.

#include "support/DemoClient.h"
#include "support/ServerProcess.h"

#include <TestDatabase.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(ServerHostOnPostgreSQL, TheDemoSiteKeepsAChangeAcrossARestart) {
    static int argc = 1;
    static char name[] = "serverhost_pg_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // `db` is declared before `site`, so it is destroyed after it: the server process is ended
    // before the database object goes.
    std::unique_ptr<TestDatabase> db;
    VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);

    TServerProcess site;
    // Written before the check below, which installs the demo and starts the server on these
    // settings.
    site.Write(QStringLiteral("Bin/dbconnect.ini"),
               QStringLiteral("[DEMO]\nConnectionString=%1\nHint=Магазин на PostgreSQL\nDriverFamily=dfADO\n")
                   .arg(db->ConnectionString())
                   .toUtf8());
    CheckDemoSurvivesRestart(site);
    // A run on PostgreSQL must leave no database file in the site's own folder.
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("DB/demo.db"))));
}

} // namespace
