/*
 * Gives a test an empty database of its own and clears it away afterwards. The constructor either
 * fills the connection string, which is what Available() looks at, or leaves it empty and records
 * a reason. SQLite gets a file path inside the object's temporary folder. PostgreSQL gets a new
 * schema, created over a short-lived admin connection and reached through search_path; the
 * destructor drops it over another such connection.
 */
#include "TestDatabase.h"

#include <sqldb/SqlConnection.h>

#include <QRandomGenerator>
#include <cstdio>

const SqlEngineTraits SqliteTraits{"SQLite",   TSqlEngine::SQLite, "BLOB", "GUID", "DATETIME",
                                   "INTEGER PRIMARY KEY AUTOINCREMENT", "2067", "9", "1"};
const SqlEngineTraits PgTraits{"PostgreSQL", TSqlEngine::PostgreSQL, "BYTEA", "UUID", "TIMESTAMP",
                               "SERIAL PRIMARY KEY", "23505", "57014", "42601"};

QString PgConnInfo() { return qEnvironmentVariable("VORNA_PG_CONNINFO"); }

bool TestDatabase::Required() { return qEnvironmentVariable("VORNA_REQUIRE_PG") == QLatin1String("1"); }

TestDatabase::TestDatabase(TSqlEngine engine) {
    if (engine == TSqlEngine::SQLite) {
        m_connectionString = QStringLiteral("Provider=SQLite;Data Source=") + m_dir.filePath(QStringLiteral("test.db"));
        return;
    }
    const QString info = PgConnInfo();
    if (info.isEmpty()) {
        m_reason = QStringLiteral("VORNA_PG_CONNINFO is not set");
        return;
    }
    // 64 random bits as 16 hexadecimal digits padded with zeros, so runs sharing a cluster do not
    // meet in one schema and the name needs no quoting in SQL.
    m_schema = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    TSqlConnection admin(QStringLiteral("Provider=PostgreSQL;") + info);
    admin.Execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
    m_connectionString = QStringLiteral("Provider=PostgreSQL;%1 options='-csearch_path=%2'").arg(info, m_schema);
}

TestDatabase::~TestDatabase() {
    // Empty for SQLite and for an unavailable database: there is no schema to drop, and the
    // temporary folder removes itself.
    if (m_schema.isEmpty()) return;
    // An exception leaving a destructor would end the whole test program, so a failed drop is
    // reported on stderr instead.
    try {
        TSqlConnection admin(QStringLiteral("Provider=PostgreSQL;") + PgConnInfo());
        admin.Execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dropping the test schema %s: %s\n", qPrintable(m_schema), e.what());
    }
}
