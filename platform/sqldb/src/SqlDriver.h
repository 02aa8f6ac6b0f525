#pragma once
// What each engine provides to the connection and statement classes.

#include "sqldb/ConnectionString.h"
#include "sqldb/SqlColumn.h"

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// One prepared statement and, after Execute, its result. A cursor belongs to one thread at a
// time, the one using its statement and connection: its const reads (Value, RowValues,
// RowValuesOrTexts) change what the columns keep between reads (TColumnTexts), so they are no
// more safe to call from two threads at once than Next is.
class SqlCursor {
public:
    virtual ~SqlCursor() = default;
    // Runs the statement with these values (one per parameter, in order); rows, if any, wait
    // before the first one.
    virtual void Execute(const std::vector<Variant>& params) = 0;
    virtual bool Next() = 0;
    // The columns with their names and types; Describe adds base tables, keys, nullability
    // and the rest, which may cost the engine a look into its catalog.
    virtual const std::vector<TSqlColumn>& Columns() const = 0;
    virtual void Describe() = 0;
    virtual Variant Value(int column) const = 0;
    // The values of the current row into `values`, one per column (as many as both have): what
    // Value gives for each, the row checked once.
    virtual void RowValues(std::span<Variant> values) const = 0;
    // The same, but a value the engine holds as text in a column whose texts are its values
    // comes as its UTF-8 bytes in `texts`, valid until Next, and its place in `values` is left
    // as it was; every other column's entry in `texts` is set to one without data.
    virtual void RowValuesOrTexts(std::span<Variant> values, std::span<std::string_view> texts) const = 0;
    virtual qint64 RowsAffected() const = 0;
    // Drops the result; the statement stays prepared.
    virtual void Reset() = 0;

protected:
    // The errors of reading a value, kept out of the way of the reading itself.
    [[noreturn]] static void RaiseNoRow();
    [[noreturn]] static void RaiseNoColumn(int column);
};

// How a failed statement or connect left the database: usable, or out of reach until the
// connection is opened again.
enum class TSqlLoss { None, ServerGone, FileMissing, ReadOnly };

class ESqlError;

class SqlDriver {
public:
    virtual ~SqlDriver() = default;
    // Time-outs in seconds; 0 means no limit. Without `mayCreate` an SQLite file that is not
    // there is not made anew (a database that went away is not replaced by an empty one).
    virtual void Open(const TConnectionString& cs, int connectTimeout, int commandTimeout,
                      bool mayCreate) = 0;
    // Whether the error (of this driver, or of its Open) means the database is out of reach.
    virtual TSqlLoss Loss(const ESqlError& error) = 0;
    virtual void SetCommandTimeout(int seconds) = 0;
    // Runs a text of one or more statements as written (no parameters); rows affected by the
    // last of them.
    virtual qint64 ExecuteDirect(const QString& sql) = 0;
    virtual std::unique_ptr<SqlCursor> Prepare(const QString& sql) = 0;
    virtual bool InTransaction() = 0;
    // An error has broken the transaction: it can only be rolled back.
    virtual bool TransactionFailed() = 0;
    virtual QStringList TableNames() = 0;
    virtual QStringList ColumnNames(const QString& table) = 0;
    virtual QStringList IndexNames(const QString& table) = 0;
};

std::unique_ptr<SqlDriver> CreateSqliteDriver();
std::unique_ptr<SqlDriver> CreatePgDriver();
