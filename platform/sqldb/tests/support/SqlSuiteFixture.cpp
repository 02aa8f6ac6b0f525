#include "SqlSuite.h"

#include <QRandomGenerator>

const SqlEngineTraits SqliteTraits{"SQLite",   TSqlEngine::SQLite, "BLOB", "GUID", "DATETIME",
                                   "INTEGER PRIMARY KEY AUTOINCREMENT", "2067", "9", "1"};
const SqlEngineTraits PgTraits{"PostgreSQL", TSqlEngine::PostgreSQL, "BYTEA", "UUID", "TIMESTAMP",
                               "SERIAL PRIMARY KEY", "23505", "57014", "42601"};

QString PgConnInfo() { return qEnvironmentVariable("VORNA_PG_CONNINFO"); }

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
    m_schema = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    TSqlConnection admin(QStringLiteral("Provider=PostgreSQL;") + info);
    admin.Execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
    m_connectionString =
        QStringLiteral("Provider=PostgreSQL;%1 options='-csearch_path=%2'").arg(info, m_schema);
}

TestDatabase::~TestDatabase() {
    if (m_schema.isEmpty()) return;
    try {
        TSqlConnection admin(QStringLiteral("Provider=PostgreSQL;") + PgConnInfo());
        admin.Execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping the test schema: " << e.what();
    }
}

void SqlSuite::SetUp() {
    m_database = std::make_unique<TestDatabase>(E().Engine);
    if (!m_database->Available()) {
        if (qEnvironmentVariable("VORNA_REQUIRE_PG") == QLatin1String("1"))
            FAIL() << "PostgreSQL is required: " << m_database->Reason().toStdString();
        GTEST_SKIP() << m_database->Reason().toStdString();
    }
    m_connection = std::make_unique<TSqlConnection>(m_database->ConnectionString());
    m_connection->Open();
}

std::string EngineName(const ::testing::TestParamInfo<const SqlEngineTraits*>& info) { return info.param->Name; }
