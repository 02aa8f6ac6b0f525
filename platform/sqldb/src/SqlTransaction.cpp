#include "sqldb/SqlTransaction.h"

#include "sqldb/SqlConnection.h"

#include <QLoggingCategory>
#include <variant/ExceptionText.h>

namespace {

Q_LOGGING_CATEGORY(lcSqlDb, "vorna.sqldb")

} // namespace

TSqlTransaction::TSqlTransaction(TSqlConnection& connection) : m_connection(connection) {
    m_connection.BeginTrans();
    m_open = true;
}

TSqlTransaction::~TSqlTransaction() {
    if (!m_open) return;
    try {
        // The engine may have ended the transaction itself (a failed commit on PostgreSQL, a
        // lost connection); one still open, a failed commit on SQLite's too, is rolled back.
        if (m_connection.InTransaction()) m_connection.RollbackTrans();
    } catch (const std::exception& e) {
        qCWarning(lcSqlDb).noquote() << QStringLiteral("Транзакция не отменена: %1").arg(ExceptionText(e));
    }
}

void TSqlTransaction::Commit() {
    m_connection.CommitTrans();
    m_open = false;
}
