#pragma once
// Errors of the SQL layer. A failed statement carries the database's own message and its
// native error as text: the extended result code for SQLite ("2067"), the SQLSTATE for
// PostgreSQL ("23505"). Errors the layer raises itself (a bad connection string, a closed
// connection) carry an empty native error.

#include <dataset/DBErrors.h>

class ESqlError : public EDatabaseError {
public:
    explicit ESqlError(const QString& message, const QString& nativeError = QString())
        : EDatabaseError(message), m_nativeError(nativeError) {}

    const QString& NativeError() const noexcept { return m_nativeError; }
    QString ClassName() const override { return QStringLiteral("ESqlError"); }

private:
    QString m_nativeError;
};
