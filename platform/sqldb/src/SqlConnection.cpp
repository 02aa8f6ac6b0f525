#include "sqldb/SqlConnection.h"

#include "SqlDriver.h"
#include "StatementEnd.h"
#include "sqldb/SqlError.h"
#include "sqldb/SqlStatement.h"

#include <QRegularExpression>

namespace {

QString CheckedSavepoint(const QString& name) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!identifier.match(name).hasMatch())
        throw ESqlError(QStringLiteral("Недопустимое имя точки сохранения: \"%1\"").arg(name));
    return name;
}

}  // namespace

TSqlConnection::TSqlConnection() = default;

TSqlConnection::TSqlConnection(const QString& connectionString) : m_connectionString(connectionString) {}

TSqlConnection::~TSqlConnection() { Close(); }

void TSqlConnection::SetConnectionString(const QString& text) {
    Close();
    m_connectionString = TConnectionString(text);
}

void TSqlConnection::SetConnectionTimeout(int seconds) { m_connectionTimeout = qMax(0, seconds); }

void TSqlConnection::SetCommandTimeout(int seconds) {
    m_commandTimeout = qMax(0, seconds);
    if (m_driver) m_driver->SetCommandTimeout(m_commandTimeout);
}

void TSqlConnection::Open() {
    if (m_driver) return;
    std::unique_ptr<SqlDriver> driver =
        m_connectionString.Engine() == TSqlEngine::PostgreSQL ? CreatePgDriver() : CreateSqliteDriver();
    driver->Open(m_connectionString, m_connectionTimeout, m_commandTimeout);
    m_driver = std::move(driver);
}

void TSqlConnection::Close() {
    for (TSqlStatement* st : std::set<TSqlStatement*>(m_statements)) st->Detach();
    m_driver.reset();
}

SqlDriver& TSqlConnection::Driver() {
    Open();
    return *m_driver;
}

qint64 TSqlConnection::Execute(const QString& sql) { return Driver().ExecuteDirect(sql); }

bool TSqlConnection::IsCompleteStatement(const QString& sql) const {
    return EndsWithTerminator(sql, m_connectionString.Engine());
}

void TSqlConnection::BeginTrans() {
    if (InTransaction()) throw ESqlError(QStringLiteral("Транзакция уже начата"));
    Driver().ExecuteDirect(QStringLiteral("BEGIN"));
}

void TSqlConnection::CommitTrans() {
    if (!InTransaction()) throw ESqlError(QStringLiteral("Нет начатой транзакции"));
    if (m_driver->TransactionFailed()) {
        m_driver->ExecuteDirect(QStringLiteral("ROLLBACK"));
        throw ESqlError(QStringLiteral("Транзакция прервана ошибкой, изменения отменены"), QStringLiteral("25P02"));
    }
    Driver().ExecuteDirect(QStringLiteral("COMMIT"));
}

void TSqlConnection::RollbackTrans() {
    if (!InTransaction()) throw ESqlError(QStringLiteral("Нет начатой транзакции"));
    Driver().ExecuteDirect(QStringLiteral("ROLLBACK"));
}

bool TSqlConnection::InTransaction() { return m_driver && m_driver->InTransaction(); }

void TSqlConnection::Savepoint(const QString& name) {
    Driver().ExecuteDirect(QStringLiteral("SAVEPOINT ") + CheckedSavepoint(name));
}

void TSqlConnection::ReleaseSavepoint(const QString& name) {
    Driver().ExecuteDirect(QStringLiteral("RELEASE SAVEPOINT ") + CheckedSavepoint(name));
}

void TSqlConnection::RollbackToSavepoint(const QString& name) {
    Driver().ExecuteDirect(QStringLiteral("ROLLBACK TO SAVEPOINT ") + CheckedSavepoint(name));
}

QStringList TSqlConnection::GetTableNames() { return Driver().TableNames(); }

QStringList TSqlConnection::GetColumnNames(const QString& table) { return Driver().ColumnNames(table); }

QStringList TSqlConnection::GetIndexNames(const QString& table) { return Driver().IndexNames(table); }
