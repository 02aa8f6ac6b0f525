#pragma once
// The platform's exception family. Every error of the system is an exception that carries
// its message as text; `what()` gives the same text in UTF-8 for logs and test output.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    Exception(const QString& message, int helpContext)
        : m_message(message), m_utf8(message.toUtf8()), m_helpContext(helpContext) {}

    const QString& Message() const noexcept { return m_message; }
    int HelpContext() const noexcept { return m_helpContext; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The class name as the platform reports it ("EConvertError"); used by logs and scripts.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_helpContext = 0;
};

#define VORNA_EXCEPTION(Name, Base)                                                                          \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        QString ClassName() const override { return QStringLiteral(#Name); }                                 \
    };

VORNA_EXCEPTION(EConvertError, Exception)
VORNA_EXCEPTION(EVariantError, Exception)
VORNA_EXCEPTION(EVariantTypeCastError, EVariantError)
VORNA_EXCEPTION(EVariantOverflowError, EVariantError)
VORNA_EXCEPTION(EVariantBadIndexError, EVariantError)
VORNA_EXCEPTION(EVariantInvalidOpError, EVariantError)
VORNA_EXCEPTION(EZeroDivide, Exception)
VORNA_EXCEPTION(EStreamError, Exception)
VORNA_EXCEPTION(EReadError, EStreamError)
VORNA_EXCEPTION(EWriteError, EStreamError)
VORNA_EXCEPTION(EAbort, Exception)
// A reference of one class read as another.
VORNA_EXCEPTION(EInvalidCast, Exception)
