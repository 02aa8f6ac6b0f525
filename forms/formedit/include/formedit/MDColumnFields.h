#pragma once
// What the columns page of the table node editor shows of a column (TMDColumnItem): one field per
// column property, read and written by the property's published name, in the inspector's
// categories and order; the rules that switch rows on and off by the column's kind; the lookup
// sources; and the insertion lists and the syntax check of the expression editor.
//
// Field texts: strings and memos as they are; integers (ColumnType, EditControl, OrderType,
// SummaryType, Width) and Booleans ("1" / "0") as ordinals; LookupNodeID as GUID text (a text
// that is no GUID stores the null GUID); CustomEditor and Details show the captions of the
// column's two link items and are never written from a text.

#include <catalog/MDColumns.h>

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TCustomQzContents;
class TCustomQzNode;
class TMDTableNode;
class TQzParams;

enum class TColumnFieldKind { String, Memo, Integer, Boolean, Link };

struct TColumnFieldDef {
    const char* Field;
    TColumnFieldKind Kind;
    const char* Caption; // UTF-8
};

struct TColumnFieldCategory {
    const char* Caption; // UTF-8
    std::vector<TColumnFieldDef> Fields;
};

// The inspector's categories and rows, in order. ImageIndexes has no row.
const std::vector<TColumnFieldCategory>& ColumnFieldCategories();
const TColumnFieldDef* FindColumnField(const QString& field);

QString ReadColumnField(const TMDColumnItem& column, const QString& field);
// Writes `text` into the column's property; nothing for the link fields and unknown names.
void WriteColumnField(TMDColumnItem& column, const QString& field, const QString& text);
// A new column as the page adds it: LookupNodeID null, integers 0, Booleans set but Hidden and
// GroupHeaderSummary.
void InitNewColumn(TMDColumnItem& column);

// The rows the column's kind switches, with their captions.
struct TColumnRowStates {
    QStringList Enabled;  // of the switched rows, those enabled
    QStringList Disabled; // of the switched rows, the others
    QString SQLExpressionCaption;
    QString PickListCaption;
};
TColumnRowStates ColumnRowStates(TColumnType type, TEditControlType control, TSummaryType summary,
                                 bool gridOutput);

// The choices of the "Источник строк" row. Entry k shows Descriptions[k], stores Values[k] and
// stands for Nodes[k] (nullptr for "нет" and the separator).
inline const QString LookupSeparatorValue = QStringLiteral("?????");
struct TLookupSources {
    QStringList Descriptions;
    QStringList Values;
    std::vector<TMDTableNode*> Nodes;
    // The dictionary node of `id` among the entries; nullptr when none.
    TMDTableNode* NodeOf(const QString& id) const;
};
// One catalog's lookup sources: the catalog's caption and its table nodes, each of which may
// serve as a source of keys (those marked as dictionaries and the others alike).
struct TLookupSourceGroup {
    QString CatalogCaption;
    std::vector<TMDTableNode*> Tables;
};
// The own catalog first, then the others in tree order, each with the tables marked as
// dictionaries first and sorted by caption; a node (by GUID) is listed once.
TLookupSources BuildLookupSources(const TLookupSourceGroup& own, const std::vector<TLookupSourceGroup>& others);
// The table nodes of a catalog, or of the part of it below `start`.
TLookupSourceGroup LookupSourceGroupOf(TCustomQzContents& contents, const QString& caption, TCustomQzNode* start);

// The lists of the expression editor: what an entry shows and what it inserts.
struct TExprEntry {
    QString Caption;
    QString Insert;
};
// Caption mode inserts a column's alias; SQL mode inserts "D." + field for a data field,
// expression + "." + result field for a lookup column, and lists no expression column.
std::vector<TExprEntry> ExprFieldEntries(const TMDColumns& columns, bool sqlMode);
// ":" + name in SQL mode, the bare name in caption mode; shown by display name, else name.
std::vector<TExprEntry> ExprParamEntries(const TQzParams& params, bool sqlMode);

// A syntax error of a script expression (formula, default value, constraint, caption), found by
// the script engine's parser alone: nothing is evaluated. Line and column count in the
// expression's own text, from 1.
struct TExprSyntaxError {
    int Line = 0;
    int Column = 0;
    QString Text;
};
std::optional<TExprSyntaxError> CheckScriptExpression(const QString& expression);

// The column at `from` takes index `to` (both in range); the others keep their order.
void MoveColumn(TMDColumns& columns, int from, int to);
// Another column (not `except`) whose non-empty alias equals `name` ignoring case; nullptr when none.
TMDColumnItem* DuplicateColumnName(const TMDColumns& columns, const QString& name, const TMDColumnItem* except);
// For each field (NAME, CAPTION) no column's SQL expression names (ignoring case), a data-field
// column with that expression, alias and caption. Answers how many were added.
struct TTableFieldName {
    QString Name;
    QString Caption;
};
int AddAllFieldColumns(TMDColumns& columns, const std::vector<TTableFieldName>& fields);
