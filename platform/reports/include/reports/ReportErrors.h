#pragma once
// Errors of the band-report engine.
//
// Misuse of the engine and files it cannot read raise exceptions. An expression that fails while a
// report is built does not: the object shows the error in place of the value, the report keeps one
// TfrReportError for it, and the build goes on.

#include <variant/Exceptions.h>

#include <QString>

VORNA_EXCEPTION(EReportError, Exception)
// A layout file or stream that is damaged, cut short or of a kind this engine does not know.
VORNA_EXCEPTION(ELayoutError, EReportError)

struct TfrReportError {
    QString Object;     // "Page.Band.Object" of the design object
    QString Expression; // the text between the brackets, as written
    QString Message;    // the engine's message

    // "Object: [Expression]: Message"
    QString Text() const;
    friend bool operator==(const TfrReportError&, const TfrReportError&) = default;
};
