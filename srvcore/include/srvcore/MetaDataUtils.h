#pragma once
// Field macros in SQL texts of forms and queries: ":NAME" stands for the value of the field NAME
// in the current record of a dataset and is replaced by that value as an SQL literal.
//
// The fields are taken in field order; for each, its macros are replaced from the left of the
// text until one is followed by a character that continues a name (a digit, a letter, "_", "[",
// anything from code 65 up), which ends the work on that field. Macro names compare ignoring the
// case of Latin letters. Only the text as written is searched: an inserted literal is never
// looked at again, so a value holding ":NAME" stays as it is.
//
// Literals: NULL for an empty value; texts (string, memo, fixed, wide, GUID) quoted, trimmed
// unless keepBlanks; Boolean 1 or 0; floats, currency and BCD with "." as decimal point; dates
// and date-times in dateFormat, times in timeFormat, quoted (empty formats: the short formats
// of the format settings); binary values "0x" and upper-case hex digits; integers as digits.

#include <QChar>
#include <QString>

class TDataSet;
class TStrings;

QString MDParseDataSetSQLStr(TDataSet* dataSet, const QString& sql, bool keepBlanks,
                             const QString& dateFormat, const QString& timeFormat, QChar separator);
// Adds the replaced text of every source line to target (not cleared first).
void MDParseDataSetSQL(TDataSet* dataSet, const TStrings& source, TStrings& target, bool keepBlanks,
                       const QString& dateFormat, const QString& timeFormat, QChar separator);
// The same with blanks trimmed, the short formats and "." as separator.
QString MDParseDataSetSQLStrDef(TDataSet* dataSet, const QString& sql);
void MDParseDataSetSQLDef(TDataSet* dataSet, const TStrings& source, TStrings& target);
