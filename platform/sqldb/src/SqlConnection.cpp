#include "sqldb/SqlConnection.h"

#include "OutageRegister.h"
#include "SqlDriver.h"
#include "StatementEnd.h"
#include "sqldb/SqlError.h"
#include "sqldb/SqlStatement.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace {

Q_LOGGING_CATEGORY(lcSqlDb, "vorna.sqldb")

QString CheckedSavepoint(const QString& name) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!identifier.match(name).hasMatch())
        throw ESqlError(QStringLiteral("Недопустимое имя точки сохранения: \"%1\"").arg(name));
    return name;
}

} // namespace

TSqlConnection::TSqlConnection() = default;

TSqlConnection::TSqlConnection(const QString& connectionString) : m_connectionString(connectionString) {}

TSqlConnection::~TSqlConnection() {
    Close();
}

void TSqlConnection::SetConnectionString(const QString& text) {
    Close();
    m_connectionString = TConnectionString(text);
}

void TSqlConnection::SetConnectionTimeout(int seconds) {
    m_connectionTimeout = qMax(0, seconds);
}

void TSqlConnection::SetCommandTimeout(int seconds) {
    m_commandTimeout = qMax(0, seconds);
    if (m_driver) m_driver->SetCommandTimeout(m_commandTimeout);
}

void TSqlConnection::Open() {
    if (m_driver) return;
    std::unique_ptr<SqlDriver> driver =
        m_connectionString.Engine() == TSqlEngine::PostgreSQL ? CreatePgDriver() : CreateSqliteDriver();
    const QString& target = m_connectionString.Text();
    const TSqlLoss outage = OutageRegister::Outage(target);
    // While the database is out of reach, connects wait out the back-off rather than knock on
    // every request.
    if (!OutageRegister::MayTry(target)) RaiseOutage(outage);
    // A database this process reached before is never created anew, by any connection: its
    // file gone is an outage.
    const bool reachedBefore = m_everOpened || OutageRegister::EverReached(target);
    try {
        driver->Open(m_connectionString, m_connectionTimeout, m_commandTimeout, !reachedBefore);
    } catch (const ESqlError& e) {
        const TSqlLoss loss = driver->Loss(e);
        // A database never reached here is told with the engine's reason (a wrong setting is
        // no outage); one reached before, or known to be out of reach, is an outage.
        if (loss == TSqlLoss::None || (!reachedBefore && outage == TSqlLoss::None)) throw;
        OutageRegister::Lost(target, TargetName(), loss, e.Message());
        OutageRegister::AttemptFailed(target);
        RaiseOutage(outage == TSqlLoss::None ? loss : outage);
    }
    m_driver = std::move(driver);
    m_everOpened = true;
    m_outagesAtOpen = OutageRegister::OutagesBegun(target);
    OutageRegister::Reached(target, TargetName());
}

void TSqlConnection::Close() {
    for (TSqlStatement* st : std::set<TSqlStatement*>(m_statements))
        st->Detach();
    m_driver.reset();
    m_transactionOpen = m_transactionLost = false;
    m_everOpened = false; // closed on purpose: the next open starts afresh
}

SqlDriver& TSqlConnection::Driver() {
    if (m_transactionLost) throw ESqlError(SqlTransactionLostText, QStringLiteral("08007"), true);
    Open();
    return *m_driver;
}

bool TSqlConnection::Failed(const ESqlError& error, bool mayRetry) {
    if (!m_driver || error.Outage()) return false;
    const TSqlLoss loss = m_driver->Loss(error);
    if (loss == TSqlLoss::None) return false;
    const QString& target = m_connectionString.Text();
    // A database that takes no writes is still there, and reads from it go on: each refused
    // write is logged, and the connection is opened again for the next statement, so that a
    // file made writable again is written to.
    const bool readOnly = loss == TSqlLoss::ReadOnly;
    if (readOnly)
        qCWarning(lcSqlDb).noquote() << QStringLiteral("База данных %1 доступна только для чтения: %2")
                                            .arg(TargetName(), error.Message());
    // A connection opened before the last outage began was cut by it, which is logged already.
    const bool cutEarlier = !readOnly && OutageRegister::OutagesBegun(target) > m_outagesAtOpen;
    if (!readOnly && !cutEarlier) OutageRegister::Lost(target, TargetName(), loss, error.Message());
    // The statements stay, to be prepared again on the next connection; their results go with
    // this one.
    for (TSqlStatement* st : m_statements)
        st->DropCursor();
    m_driver.reset();
    if (m_transactionOpen) {
        m_transactionLost = true;
        throw ESqlError(SqlTransactionLostText, QStringLiteral("08007"), true);
    }
    if (cutEarlier && mayRetry) return true;
    RaiseOutage(loss);
}

void TSqlConnection::RaiseOutage(TSqlLoss loss) const {
    switch (loss) {
    case TSqlLoss::FileMissing:
        throw ESqlError(SqlFileMissingText, QStringLiteral("08006"), true);
    case TSqlLoss::ReadOnly:
        throw ESqlError(SqlReadOnlyText, QStringLiteral("08006"), true);
    default:
        throw ESqlError(SqlOutageText, QStringLiteral("08006"), true);
    }
}

// The database as the log names it: the file, or the server and database, never a password.
QString TSqlConnection::TargetName() const {
    if (m_connectionString.Engine() != TSqlEngine::PostgreSQL) return m_connectionString.DataSource();
    QStringList parts;
    for (const QString& pair :
         m_connectionString.LibpqConnInfo().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed();
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr") ||
            key == QLatin1String("port") || key == QLatin1String("dbname"))
            parts << pair.trimmed();
    }
    return QStringLiteral("PostgreSQL (%1)").arg(parts.join(QLatin1Char(' ')));
}

qint64 TSqlConnection::Execute(const QString& sql) {
    return Guarded([&](SqlDriver& driver) { return driver.ExecuteDirect(sql); });
}

bool TSqlConnection::IsCompleteStatement(const QString& sql) const {
    return EndsWithTerminator(sql, m_connectionString.Engine());
}

void TSqlConnection::BeginTrans() {
    if (InTransaction()) throw ESqlError(QStringLiteral("Транзакция уже начата"));
    Guarded([](SqlDriver& driver) { return driver.ExecuteDirect(QStringLiteral("BEGIN")); });
    m_transactionOpen = true;
}

void TSqlConnection::CommitTrans() {
    if (!InTransaction()) throw ESqlError(QStringLiteral("Нет начатой транзакции"));
    if (m_transactionLost) {
        m_transactionOpen = m_transactionLost = false;
        throw ESqlError(SqlTransactionLostText, QStringLiteral("08007"), true);
    }
    if (m_driver->TransactionFailed()) {
        m_transactionOpen = false;
        m_driver->ExecuteDirect(QStringLiteral("ROLLBACK"));
        throw ESqlError(QStringLiteral("Транзакция прервана ошибкой, изменения отменены"),
                        QStringLiteral("25P02"));
    }
    Guarded([](SqlDriver& driver) { return driver.ExecuteDirect(QStringLiteral("COMMIT")); });
    m_transactionOpen = false;
}

void TSqlConnection::RollbackTrans() {
    if (!InTransaction()) throw ESqlError(QStringLiteral("Нет начатой транзакции"));
    // A transaction whose connection went was undone by the database itself.
    if (m_transactionLost) {
        m_transactionOpen = m_transactionLost = false;
        return;
    }
    m_transactionOpen = false;
    Guarded([](SqlDriver& driver) { return driver.ExecuteDirect(QStringLiteral("ROLLBACK")); });
}

bool TSqlConnection::InTransaction() {
    return m_transactionLost || (m_driver && m_driver->InTransaction());
}

void TSqlConnection::Savepoint(const QString& name) {
    const QString sql = QStringLiteral("SAVEPOINT ") + CheckedSavepoint(name);
    Guarded([&](SqlDriver& driver) { return driver.ExecuteDirect(sql); });
}

void TSqlConnection::ReleaseSavepoint(const QString& name) {
    const QString sql = QStringLiteral("RELEASE SAVEPOINT ") + CheckedSavepoint(name);
    Guarded([&](SqlDriver& driver) { return driver.ExecuteDirect(sql); });
}

void TSqlConnection::RollbackToSavepoint(const QString& name) {
    const QString sql = QStringLiteral("ROLLBACK TO SAVEPOINT ") + CheckedSavepoint(name);
    Guarded([&](SqlDriver& driver) { return driver.ExecuteDirect(sql); });
}

QStringList TSqlConnection::GetTableNames() {
    return Guarded([](SqlDriver& driver) { return driver.TableNames(); });
}

QStringList TSqlConnection::GetColumnNames(const QString& table) {
    return Guarded([&](SqlDriver& driver) { return driver.ColumnNames(table); });
}

QStringList TSqlConnection::GetIndexNames(const QString& table) {
    return Guarded([&](SqlDriver& driver) { return driver.IndexNames(table); });
}
