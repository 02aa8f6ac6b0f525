#pragma once
// Unit MDProvidersUtils: how the SQL text of a catalog node meets its parameters on the server.
//
// Values never become SQL text. MDParseParamsSQL makes one left-to-right pass over the text that
// skips quoted literals, quoted names and comments and looks at whole names only:
//   ":NAME"  stays a placeholder; the parameter of that name (ignoring case) is bound to it when
//            the statement runs. Its value is first given the empty-value default of its type:
//            numbers 0, Booleans false, dates and date-times the current date and time, GUIDs
//            the null GUID text, texts "" (dates go as text in the connection's short date
//            format, written with the C locale's digits whatever the process's settings are).
//   "@NAME"  is replaced by a value the server supplies itself (the session's identity), as a
//            quoted literal (a number as its digits); a name the server does not supply is left
//            as written.
// Inserted text is never read again, so a value holding quotes, ":OTHER" or "@OTHER" stays a
// value.

#include <dataset/Params.h>

#include <QString>
#include <QStringList>

class TSqlConnection;

inline const QString MDNullGuidText = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
inline const QString MDExecSQLParam = QStringLiteral("_ExecSQL_");

// Gives every parameter of `params` (but _ExecSQL_) its empty-value default (above) and answers the
// text with "@NAME" of `serverValues` replaced. `params` may be null.
QString MDParseParamsSQL(const QString& sqlText, TParams* params, const QString& dateFormat,
                         const TParams* serverValues = nullptr);

// The statements of a text, split at the ";" that end them (not those inside quotes or comments),
// trimmed, empty ones left out.
QStringList MDSplitStatements(const QString& sqlText);

// The ":NAME" placeholders of a text, in order, each name once (as first written).
QStringList MDPlaceholderNames(const QString& sqlText);

// Runs one statement on `connection`, its placeholders bound by name from `params` (a name the
// list lacks is bound to Null). Answers the rows it changed.
qint64 MDExecuteBound(TSqlConnection& connection, const QString& statement, const TParams& params);
