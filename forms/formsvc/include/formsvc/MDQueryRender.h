#pragma once
// How the server turns the condition of a node opened in query mode (catalog/MDQueryCondition.h)
// into SQL. Only names of the node's own result columns go into the text, written as the catalog
// writes them; every value is a bound parameter "_MDQ<n>_" of the open, so a value holding quotes,
// ":OTHER" or "--" is matched as it is. Text patterns ("begins", "contains", "ends") escape "%",
// "_" and "!" of the value and use "!" as their escape character.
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
