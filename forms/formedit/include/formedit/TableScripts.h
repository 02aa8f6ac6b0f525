#pragma once
// The four statements of a table node, generated from its settings: the SELECT (the node's
// CommandText), INSERT, UPDATE and DELETE (table strings 4, 5 and 6). The runner and the server
// module take them as they stand; the server fills their named parameters (":NAME") with bound
// values and never gets them from a client as SQL.
//
// Inputs: the table T, the partition value P, the key field K; the system columns the tables
// list marks for the table (PARTITION, OWNER, POSTID); the node's columns; the dialect of the
// connection and the engine it runs on; the condition items of the select, update and delete
// sets. Line breaks are CR LF; the blanks of the pieces are part of the stored format and kept as
// they stand.
//
// The statements are written in the dialect the engine takes (GeneratedSQLDialect,
// adokit/SQLDialects.h), whatever dialect the connection names: SQLite and PostgreSQL take
// neither "TOP 100 PERCENT" nor, on PostgreSQL, bracketed names, so the T-SQL (0) and Access (1)
// dialects generate dialect 2's statements.
//
//   dialect   generated as   table names B(T)   INSERT values          joins
//   0, 1, 2   2              T                  VALUES ( ... )         plain
//   3+        as it stands   T                  SELECT ...             plain
//
//   SELECT  Sel + Cols + From + Joins + Where + conditions + Order
//   INSERT  INSERT INTO B(T) (K, system columns, data fields) + values :K, ..., :alias
//   UPDATE  UPDATE B(T) SET [PARTITION = :PARTITION when P is empty] data field = :alias ...
//           + "WHERE K = :K" (left out only when the update set has items and the node has the
//           parameter "_IgnoreDefUpdCond_") + conditions + ";"
//   DELETE  DELETE FROM B(T) WHERE K = :K + conditions + ";"
// A data field named like a system column or the key is not repeated; an expression column "#"
// and columns without a field are left out; two lookup columns with the same join make one join.
// Without a settable column and without a partition parameter there is nothing to set, and the
// UPDATE statement is empty.
//
// Settings: before anything is generated, TableScriptSettingsProblem names the first setting the
// statements lack, in this order, and the editor's OK asks the same, so that one cause gives one
// message wherever it is found:
//   no table                         "Укажите таблицу БД."
//   a table the tables list has not  "Таблица "%s" не найдена в базе данных "%s"." (only when
//                                    the list holds tables)
//   no key field                     "Укажите ключевое поле таблицы."
//   a key the table has not          "Ключевое поле "%s" не найдено в таблице "%s"."
//   a lookup column (a view column or a dictionary list) whose source is a table node:
//     no key field                   "Колонка "%s": не указано ключевое поле источника строк "%s"."
//     a key the source has not       "Колонка "%s": в источнике строк "%s" нет поля "%s"."
//
// Names: table, column, key and lookup field names go through SqlQuotedName (SqlQuoting.h) in
// the dialect's quoting, in the spelling of the table's own field list when the list knows the
// table; a column alias (the parameter name) must be a plain identifier. The partition value is a
// literal through SqlQuotedString. Expression columns are SQL of the catalog's author, as stored.
// A name that is not allowed, a field the table does not have, or a lookup column whose source is
// no table node raises ETableScriptError with a Russian message, before anything is generated.
//
// Conditions: items of the condition builder (FilterBuilder.h) on the set's fields (list 1 of
// the editor: "D.<field>" for the select set, the bare field for update and delete). They join
// the head after a "WHERE" or "AND" in parentheses, in order, with their "and"/"or"; a value that
// is a parameter (":NAME") stays a parameter, any other value becomes a literal through
// SqlQuotedString. A condition on a field that is not one of the set's fields is refused.

#include <catalog/MDTrees.h>
#include <sqldb/ConnectionString.h>
#include <variant/Exceptions.h>
#include <widgets/FilterBuilder.h>

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

VORNA_EXCEPTION(ETableScriptError, Exception)

enum TTableScriptKind { tskSelect, tskInsert, tskUpdate, tskDelete };
// Condition sets: select, update, delete.
enum TTableConditionKind { tckSelect, tckUpdate, tckDelete };

struct TTableScriptColumn {
    TColumnType Kind = ctDataField;
    QString SQLExpression; // F
    QString Name;          // A
    QString Caption;
    TOrderType Order = otNone;
    // A dictionary list: its values are keys of its lookup source, as a view column's are.
    bool DictionaryList = false;
    // A lookup column: its source is a table node (else the column is refused when a source
    // node is named), that node's DB table and the table's field names (empty: unknown).
    bool LookupNodeFound = false;
    bool LookupIsTable = false;
    QString LookupTable;
    QStringList LookupTableFields;
    QString LookupKeyField;    // L
    QString LookupResultField; // R
    // The source's caption and the names its rows have (its columns' names, else its table's
    // fields; empty: unknown).
    QString LookupCaption;
    QStringList LookupNames;
};

struct TTableScriptInput {
    int Dialect = 0; // as the connection names it
    TSqlEngine Engine = TSqlEngine::SQLite;
    QString Table;     // T
    QString Partition; // P
    QString KeyField;  // K
    bool NodeUsesPostings = false;
    // From the tables list; all false when the list does not hold the table.
    bool TableListed = false;
    // The list holds tables at all (a blank list cannot tell a table that is missing), and the
    // connection it lists.
    bool TablesKnown = false;
    QString Connection;
    bool UsePartitions = false;
    bool UsePermissions = false;
    bool UsePosting = false;
    // The table's field names from the list (empty: unknown, names are then only checked).
    QStringList TableFields;
    std::vector<TTableScriptColumn> Columns;
    std::array<std::vector<TFilterCondition>, 3> Conditions;
    bool IgnoreDefUpdCond = false;
};

// The setting the statements lack, by its place (see Settings above); what the editor shows
// for it.
enum class TTableScriptSetting { Table, KeyField, LookupKeyField };
struct TTableScriptProblem {
    TTableScriptSetting Setting;
    QString Message;
    int Column = -1; // the column of a lookup problem
};
std::optional<TTableScriptProblem> TableScriptSettingsProblem(const TTableScriptInput& input);

// The pieces before the conditions are placed (the worked layout of the generator).
struct TTableScriptPieces {
    QString Sel, Cols, From, Joins, Where, Order;
    QString Insert;     // the whole INSERT
    QString UpdateHead; // without the default condition
    QString DeleteHead;
    bool HasSettable = false; // the UPDATE sets something
};

struct TTableScripts {
    QString Select, Insert, Update, Delete;
};

// The name quoting of a dialect: plain names only in 0 and 1 (their tables are bracketed), double
// quotes in the others.
struct TSqlNameQuoting;
TSqlNameQuoting TableScriptNameQuoting(int dialect);
// The dialect the statements of `input` are written in: the one its engine takes.
int TableScriptDialect(const TTableScriptInput& input);

TTableScriptPieces BuildTableScriptPieces(const TTableScriptInput& input);
// The conditions of one set as SQL after `head` (which has a WHERE or not), then `tail`.
QString ComposeConditions(const QString& head, bool headHasWhere, const std::vector<TFilterCondition>& items,
                          const QString& tail, int dialect);
// All four statements; the protected ones are taken from `current`. A settings problem raises
// ETableScriptError with its message, as a name or a field the statements cannot take does.
// Conditions are written in the dialect of TableScriptDialect.
TTableScripts GenerateTableScripts(const TTableScriptInput& input, TProtectSQLKinds protectedKinds,
                                   const TTableScripts& current);

// The input of a table node on a connection with `dialect` and `engine`: its strings, use options, columns (lookup sources looked up in
// the catalog), condition blobs, "_IgnoreDefUpdCond_"; the tables list record of its table from
// `tables` (a tables list dataset, see MDTablesList.h; nullptr or closed: none; the table's name
// is matched exactly, else ignoring case) and the list's connection `connection`. Raises
// ETableScriptError for a damaged condition blob.
// Lookup sources are found below `root` (nullptr: through the column's own catalog or the console).
class TCustomClientDataSet;
class TQzContentsRootNode;
TTableScriptInput TableScriptInputOf(const TMDTableNode& node, int dialect, TSqlEngine engine,
                                     TCustomClientDataSet* tables, TQzContentsRootNode* root = nullptr,
                                     const QString& connection = QString());
// The table's field names of the tables list; empty when the list does not hold it.
QStringList DBTableFieldNames(TCustomClientDataSet* tables, const QString& table);
// What a lookup column of `source` may take as its key or result: the source's column names, or,
// for a source that defines no columns (its rows show every field of its query), its table's
// fields from `tables`.
QStringList LookupSourceNames(const TMDTableNode& source, TCustomClientDataSet* tables);
