// libpq comes into a process with its first PostgreSQL connection, never with the SQL layer: a
// program on SQLite alone (the console of a site of its own) does not map it and its libraries.

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlError.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <unistd.h>

namespace {

bool LibPqMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libpq.so");
}

} // namespace

TEST(PgLibraryLoad, MappedByTheFirstPostgreSqlConnectionOnly) {
    // A process of its own (this test run again), which no earlier test has connected from.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            TSqlConnection lite(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("a.db")));
            lite.Open();
            if (LibPqMapped()) std::_Exit(1);
            // Nobody listens on port 1: the connection fails, but only once libpq has tried it.
            TSqlConnection pg(QStringLiteral("Provider=PostgreSQL;host=127.0.0.1 port=1 dbname=none user=none "
                                             "sslmode=disable connect_timeout=2"));
            try {
                pg.Open();
            } catch (const ESqlError&) {
            }
            std::_Exit(LibPqMapped() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
