#pragma once
// The log category and the error of the script designer package.

#include <variant/Exceptions.h>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScriptDesign)

// A designer operation the user asked for could not be done; the message says why.
class EQzDesignerError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EQzDesignerError"); }
};

// A unit file chosen outside the units folder: the user is told so with the folder to open, never
// its path.
class EQzUnitsFolderError : public EQzDesignerError {
public:
    using EQzDesignerError::EQzDesignerError;
    QString ClassName() const override { return QStringLiteral("EQzUnitsFolderError"); }
};
