#pragma once
// Errors of the script engine. Every error that leaves the engine is an EScriptError: a syntax
// error found while a source is read, a run-time error of the engine or of the platform (a
// conversion, a division by zero, an error raised by a host routine), or an exception that the
// script raised itself and did not handle. Each keeps the script unit, line and column where it
// happened and the class name the script saw ("Exception", "EConvertError", ...).

#include <variant/Exceptions.h>

#include <QString>

class EScriptError : public Exception {
public:
    enum class TKind { Syntax, Runtime, Raised };

    EScriptError(TKind kind, const QString& text, const QString& errorClass, const QString& unitName,
                 int line, int column);

    TKind Kind() const noexcept { return m_kind; }
    // The message alone, without the position.
    const QString& ErrorText() const noexcept { return m_text; }
    // The exception class as scripts see it; "EScriptError" for errors of the engine itself.
    const QString& ErrorClass() const noexcept { return m_errorClass; }
    const QString& UnitName() const noexcept { return m_unitName; }
    int Line() const noexcept { return m_line; }
    int Column() const noexcept { return m_column; }

    QString ClassName() const override { return QStringLiteral("EScriptError"); }

private:
    TKind m_kind;
    QString m_text;
    QString m_errorClass;
    QString m_unitName;
    int m_line;
    int m_column;
};
