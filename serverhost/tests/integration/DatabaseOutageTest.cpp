// The demo site's SQLite file moved away under the running server and back, three times: the
// server tells each request in Russian that the database is away and nothing was saved, works
// again once the file is back, without a restart, and logs each outage once.

#include "support/DemoOutage.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The test program's application, made here when no other test made it first.
void EnsureOutageTestApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TEST(DatabaseOutage, TheServerRidesOutTheSqliteFileMovedAwayAndBack) {
    EnsureOutageTestApp();
    TServerProcess site;
    const QString file = site.Path(QStringLiteral("DB/demo.db"));
    const QString away = site.Path(QStringLiteral("demo-away.db"));
    CheckDemoRidesOutOutages(
        site, [&] { ASSERT_TRUE(QFile::rename(file, away)); },
        [&] { ASSERT_TRUE(QFile::rename(away, file)); }, 3);
}

} // namespace
