#pragma once
// A database connection chosen by its connection string (ConnectionString.h): SQLite, the
// embedded default, or PostgreSQL. One thread uses a connection at a time.
//
// Time-outs are in seconds, 0 meaning no limit: the connect time-out bounds opening the
// connection (waiting for a PostgreSQL server, or for a locked SQLite file), the command
// time-out bounds each statement; a statement that runs out of time fails with ESqlError
// "Превышено время ожидания выполнения команды" (native error "9" on SQLite, "57014" on
// PostgreSQL). Statements on a closed connection open it first.
//
// A database that goes out of reach (the PostgreSQL server stopped or restarted, the SQLite file
// moved away, unreadable or read-only) is noticed by the statement that meets it: the
// connection is dropped and the statement fails with ESqlError, Outage() true, and the Russian
// text of SqlError.h; the next statement opens the connection again, after a back-off shared by
// every connection to that database (at most two seconds), and fails the same way while it
// stays out of reach. The log gets one line when the database goes and one when it is back.
// A transaction never goes on over a new connection: once its connection is lost, every
// statement fails until it is rolled back (which then only forgets it), and its commit fails.
// An SQLite file once opened is not made anew when it has gone (until the connection is closed).

#include "sqldb/ConnectionString.h"
#include "sqldb/SqlError.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <set>
#include <utility>

class SqlDriver;
enum class TSqlLoss;
class TSqlStatement;

class TSqlConnection {
public:
    static constexpr int DefaultConnectionTimeout = 15;
    static constexpr int DefaultCommandTimeout = 30;

    TSqlConnection();
    explicit TSqlConnection(const QString& connectionString);
    virtual ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    const QString& ConnectionString() const noexcept { return m_connectionString.Text(); }
    // Changing it closes the connection.
    void SetConnectionString(const QString& text);
    // The provider as the connection string names it ("SQLite" when it names none).
    QString Provider() const { return m_connectionString.Provider(); }
    TSqlEngine Engine() const { return m_connectionString.Engine(); }

    int ConnectionTimeout() const noexcept { return m_connectionTimeout; }
    void SetConnectionTimeout(int seconds);
    int CommandTimeout() const noexcept { return m_commandTimeout; }
    void SetCommandTimeout(int seconds);

    void Open();
    // Closes the statements still open on it, then the connection.
    void Close();
    bool Connected() const noexcept { return m_driver != nullptr; }

    // Runs a text of one or more statements as written, without parameters (scripts, DDL);
    // returns the rows the last of them changed.
    qint64 Execute(const QString& sql);
    // Whether the text ends with a ";" that ends a statement for this engine: not inside
    // quotes, comments or dollar-quoted bodies, nor, on SQLite, inside a trigger's BEGIN … END.
    bool IsCompleteStatement(const QString& sql) const;

    void BeginTrans();
    // A transaction that an error has broken (PostgreSQL) is rolled back and reported with
    // ESqlError "Транзакция прервана ошибкой, изменения отменены" (native error "25P02"),
    // never taken as committed.
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction();
    // Savepoints inside a transaction; names are plain identifiers (letters, digits, "_").
    void Savepoint(const QString& name);
    void ReleaseSavepoint(const QString& name);
    void RollbackToSavepoint(const QString& name);

    // Names of the user's tables, without the engine's own; the columns of a table in their
    // order; the indexes of a table (those the engine makes for itself left out).
    QStringList GetTableNames();
    QStringList GetColumnNames(const QString& table);
    QStringList GetIndexNames(const QString& table);

private:
    friend class TSqlStatement;
    SqlDriver& Driver();
    // Runs `work` on the driver; an error that means the database is out of reach drops the
    // connection and is raised as the outage. A line an earlier outage cut (the database came
    // back since it was opened) is opened again and the work run once more, outside a
    // transaction: the server it led to is gone, so the work never ran there.
    template <class Work> auto Guarded(Work work) -> decltype(work(std::declval<SqlDriver&>())) {
        for (bool first = true;; first = false) {
            SqlDriver& driver = Driver();
            try {
                return work(driver);
            } catch (const ESqlError& e) {
                if (!Failed(e, first)) throw;
            }
        }
    }
    // False when the error leaves the database usable; true when the work may run again on a
    // new connection; raises the outage otherwise.
    bool Failed(const ESqlError& error, bool mayRetry);
    [[noreturn]] void RaiseOutage(TSqlLoss loss) const;
    QString TargetName() const;

    TConnectionString m_connectionString;
    int m_connectionTimeout = DefaultConnectionTimeout;
    int m_commandTimeout = DefaultCommandTimeout;
    std::unique_ptr<SqlDriver> m_driver;
    std::set<TSqlStatement*> m_statements;
    bool m_everOpened = false;      // since the last Close: a lost SQLite file is not made anew
    bool m_transactionOpen = false; // by BeginTrans, until its commit or rollback
    bool m_transactionLost = false; // the connection went while it was open
    quint64 m_outagesAtOpen = 0;    // the database's outages begun before the connection opened
};
