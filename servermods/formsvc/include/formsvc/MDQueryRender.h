#pragma once
// How the server turns the condition of a node opened in query mode (catalog/MDQueryCondition.h)
// into SQL. Only names of the node's own result columns go into the text, written as the catalog
// writes them; every value is a bound parameter "_MDQ<n>_" of the open, so a value holding quotes,
// ":OTHER" or "--" is matched as it is. The same condition chooses the same rows on SQLite and
// on PostgreSQL:
//   dates        bound as date values ('yyyy-MM-dd', a time after it unless midnight): the text
//                SQLite keeps them as, which PostgreSQL reads into the column's date type
//   fractions    compared as numbers ("cast(... as numeric)"), also with a whole-number column
//   parts        "begins", "contains", "ends" are written with substr/replace, not patterns, so
//                that they keep the case of Latin letters on SQLite as on PostgreSQL and take
//                "%", "_" and "!" as they are; "contains" an empty text is every text
//
//   condition    item { ("and" | "or") item }     left to right, as the builder lists them
//   item         column op values                 a column of the node, ignoring case
//   "ignoreCase" compares lower(column) with lower(value)

#include <catalog/MDQueryCondition.h>
#include <dataset/Params.h>

#include <QString>
#include <QStringList>

inline const QString RSMDQueryUnknownField = QStringLiteral("Поле \"%1\" не найдено среди колонок запроса");

// The condition as SQL over the columns named in `columns`, its values added to `params`;
// EMDQueryError with RSMDQueryUnknownField for a field the node does not have. Empty for an
// empty condition.
QString MDRenderQueryCondition(const TMDQueryCondition& condition, const QStringList& columns, TParams& params);

// The node's text narrowed to the rows of the condition: the text itself for an empty condition,
// otherwise "select * from (<text>) MDQ where <condition>".
QString MDApplyQueryCondition(const QString& sqlText, const QString& conditionText, const QStringList& columns,
                              TParams& params);
