#pragma once
// Test support for code over the SQL layer: a fresh, empty database per test on SQLite (a file
// in a temporary folder) or on PostgreSQL (a schema of its own on the cluster that
// VORNA_PG_CONNINFO names), and what differs between the engines in the tests' texts.

#include <sqldb/ConnectionString.h>

#include <QString>
#include <QTemporaryDir>
#include <ostream>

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

// Test names and messages show the engine by its name.
inline void PrintTo(const SqlEngineTraits& traits, std::ostream* os) { *os << traits.Name; }

extern const SqlEngineTraits SqliteTraits;
extern const SqlEngineTraits PgTraits;

// The PostgreSQL cluster's libpq keywords, or empty.
QString PgConnInfo();

class TestDatabase {
public:
    explicit TestDatabase(TSqlEngine engine);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool Available() const { return !m_connectionString.isEmpty(); }
    // Why it is not available.
    const QString& Reason() const { return m_reason; }
    // True when an unavailable database must fail the test rather than skip it
    // (VORNA_REQUIRE_PG=1).
    static bool Required();
    const QString& ConnectionString() const { return m_connectionString; }

private:
    QTemporaryDir m_dir;
    QString m_schema;
    QString m_connectionString;
    QString m_reason;
};

// In a GoogleTest SetUp: makes `db` for the engine, or skips (fails when required).
#define VORNA_OPEN_TEST_DATABASE(db, engine)                                               \
    do {                                                                                    \
        (db) = std::make_unique<TestDatabase>(engine);                                      \
        if (!(db)->Available()) {                                                           \
            if (TestDatabase::Required()) FAIL() << "database required: " << (db)->Reason().toStdString(); \
            GTEST_SKIP() << (db)->Reason().toStdString();                                   \
        }                                                                                   \
    } while (false)
