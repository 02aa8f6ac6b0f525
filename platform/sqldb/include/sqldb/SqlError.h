#pragma once
// Errors of the SQL layer. A failed statement carries the database's own message and its
// native error as text: the extended result code for SQLite ("2067"), the SQLSTATE for
// PostgreSQL ("23505"). Errors the layer raises itself (a bad connection string, a closed
// connection) carry an empty native error.
//
// An outage (the database server gone, the SQLite file moved away, unreadable or read-only) is
// told in Russian with OutageText: the engine's own words go to the log, once per outage
// (SqlConnection.h).

#include <dataset/DBErrors.h>

class ESqlError : public EDatabaseError {
public:
    explicit ESqlError(const QString& message, const QString& nativeError = QString(), bool outage = false)
        : EDatabaseError(message), m_nativeError(nativeError), m_outage(outage) {}

    const QString& NativeError() const noexcept { return m_nativeError; }
    // The database could not be reached: nothing of the statement was done.
    bool Outage() const noexcept { return m_outage; }
    QString ClassName() const override { return QStringLiteral("ESqlError"); }

private:
    QString m_nativeError;
    bool m_outage = false;
};

// What a user reads when the database cannot be reached.
inline const QString SqlOutageText =
    QStringLiteral("База данных недоступна: связь с ней прервана, изменения не сохранены. "
                   "Повторите действие позже.");
inline const QString SqlFileMissingText =
    QStringLiteral("Файл базы данных недоступен (перемещен, удален или поврежден), изменения не сохранены. "
                   "Повторите действие, когда файл будет восстановлен.");
inline const QString SqlReadOnlyText =
    QStringLiteral("База данных доступна только для чтения, изменения не сохранены. "
                   "Повторите действие, когда запись в нее будет разрешена.");
inline const QString SqlTransactionLostText =
    QStringLiteral("Связь с базой данных прервалась во время транзакции: изменения не сохранены. "
                   "Повторите действие позже.");
