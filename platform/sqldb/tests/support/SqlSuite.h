#pragma once
// The engine suite: the same tests run on SQLite (a fresh file per test) and on PostgreSQL (a
// fresh schema per test on the cluster named by VORNA_PG_CONNINFO). Without that variable the
// PostgreSQL cases skip, unless VORNA_REQUIRE_PG=1 makes them fail.

#include <sqldb/SqlConnection.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>

// What differs between the engines in the texts the tests write.
struct SqlEngineTraits {
    const char* Name;
    TSqlEngine Engine;
    const char* BlobType;         // "BLOB", "BYTEA"
    const char* GuidType;         // "GUID", "UUID"
    const char* DateTimeType;     // "DATETIME", "TIMESTAMP"
    const char* AutoIncKey;       // an auto-incremented integer primary key
    const char* UniqueViolation;  // native error of a UNIQUE violation
    const char* Timeout;          // native error of a statement out of time
    const char* SyntaxError;      // native error of a statement that does not parse
};

extern const SqlEngineTraits SqliteTraits;
extern const SqlEngineTraits PgTraits;

// A fresh, empty database for one test; `ConnectionString` reaches it.
class TestDatabase {
public:
    explicit TestDatabase(TSqlEngine engine);
    ~TestDatabase();
    bool Available() const { return !m_connectionString.isEmpty(); }
    const QString& ConnectionString() const { return m_connectionString; }
    // Why it is not available.
    const QString& Reason() const { return m_reason; }

private:
    QTemporaryDir m_dir;
    QString m_schema;
    QString m_connectionString;
    QString m_reason;
};

// The PostgreSQL cluster's own libpq keywords, or empty.
QString PgConnInfo();

class SqlSuite : public ::testing::TestWithParam<const SqlEngineTraits*> {
protected:
    void SetUp() override;
    const SqlEngineTraits& E() const { return *GetParam(); }
    TSqlConnection& Db() { return *m_connection; }
    const QString& ConnectionString() const { return m_database->ConnectionString(); }

private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TSqlConnection> m_connection;
};

std::string EngineName(const ::testing::TestParamInfo<const SqlEngineTraits*>& info);
