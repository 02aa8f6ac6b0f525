#pragma once
// Errors of the data layer. EDatabaseError is the family; EDBClient carries the data engine's
// error code (a key violation is 0x2601); EReconcileError describes one row the server refused;
// EDataPacketError reports a data packet or file that cannot be read; EFilterError a filter or
// constraint text that does not parse.

#include "variant/Exceptions.h"

VORNA_EXCEPTION(EDatabaseError, Exception)
VORNA_EXCEPTION(EDataPacketError, EDatabaseError)
VORNA_EXCEPTION(EFilterError, EDatabaseError)

// Error codes of the data engine.
inline constexpr int DBERR_KEYVIOL = 0x2601;       // a unique index already holds the key
inline constexpr int DBERR_REQUIREDFIELD = 0x2604; // a required field has no value
inline constexpr int DBERR_CONSTRAINTFAILED = 0x2606;

class EDBClient : public EDatabaseError {
public:
    EDBClient(const QString& message, int errorCode) : EDatabaseError(message), m_errorCode(errorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }
    QString ClassName() const override { return QStringLiteral("EDBClient"); }

private:
    int m_errorCode;
};

class EReconcileError : public EDBClient {
public:
    EReconcileError(const QString& message, const QString& context, int errorCode, int previousError)
        : EDBClient(message, errorCode), m_context(context), m_previousError(previousError) {}
    const QString& Context() const noexcept { return m_context; }
    int PreviousError() const noexcept { return m_previousError; }
    QString ClassName() const override { return QStringLiteral("EReconcileError"); }

private:
    QString m_context;
    int m_previousError;
};

// Raises EDatabaseError with the text; with a component name it is prefixed "Name: ".
[[noreturn]] void DatabaseError(const QString& message, const QString& componentName = QString());
