#pragma once
// The data dictionary of one database connection: its tables, each with a key field, four
// options and its ordered fields with captions. It lives in a client dataset with the fields as a
// nested dataset, and is stored on the server as that dataset's XML data packet, one file per
// connection ("<connection>.xml" in the server's database folder).
//
//   tables  NAME (50, key), DESCR (250), KEYFIELD (40), USEGUIDKEY, USEPARTITIONS,
//           USEPERMISSIONS, USEPOSTING (16-bit, 1 = on), adoDBFields (the fields)
//   fields  NAME (50), DBTABLES_NAME (50), NUM (16-bit, from 1), CAPTION (50), TYPE (16-bit),
//           DDLTYPE (50)
//
// Two ways to fill it:
//   - ImportFromERwin reads a data-modelling tool's XML export, whose element names carry the
//     prefix "ERX:" or none: Model/Entity_Groups/Entity below the document element "ERwin4", for
//     each entity a table, for each Attribute_Groups/Attribute with AttributeProps a field
//     numbered by the attribute's place (an attribute without AttributeProps leaves a gap);
//   - SyncWithDatabase follows the database's own listing: tables and fields it lacks are added,
//     those it no longer has removed (after a question, which may keep them), field numbers follow
//     the database's order. Names are matched as the engine names them: the same name in another
//     letter case is the same table or field (PostgreSQL reports unquoted names in lower case), and
//     the dictionary keeps its own spelling with its captions, types, key field and options. A
//     field it adds takes the database's type (its DDL text and the field type's code).
// Both work on the open dataset and leave their changes pending (an import merges them: the
// imported dictionary counts as unchanged until edited).

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class TCustomClientDataSet;
class TDataSet;

VORNA_EXCEPTION(EDataDictionaryError, Exception)

inline const QString SBadERwinFile = QStringLiteral("Неверный формат файла!");
// The biggest export and the deepest element nesting read; a file beyond them is refused.
inline constexpr qint64 MaxERwinFileSize = 64 * 1024 * 1024;
inline constexpr int MaxERwinDepth = 64;

// The dictionary's fields made and the dataset opened empty.
void CreateDictionaryDataSet(TCustomClientDataSet& tables);
// The nested fields of the current table.
TDataSet* DictionaryFields(TCustomClientDataSet& tables);

// Replaces the dictionary with the export's tables. A file that is not such an export, is damaged,
// too big or too deeply nested raises EDataDictionaryError before anything changes.
void ImportFromERwin(const QByteArray& xml, TCustomClientDataSet& tables);

// What the database lists: `method` "GetTableNames" or "GetORATableNames" (the tables, table
// empty), "GetFieldNames" (the fields of `table` in database order) or "GetFieldTypes" (one line
// per field of `table`: its name, its DDL type text and its field type's code, separated by tabs).
// False when the listing failed.
using TDictionaryListing = std::function<bool(const QString& method, const QString& table, QStringList& names)>;
// Told each table as it is synchronised: its place from 0 and the count.
using TDictionaryProgress = std::function<void(int index, int count, const QString& table)>;

// Asked before a synchronisation removes what the dictionary describes and the database does not
// list: one line per table ("таблица «X» со всеми полями") or per table's fields ("в таблице «X»:
// A, B"). True removes them; false keeps them (kept fields are numbered after the database's).
using TDictionaryRemovalQuestion = std::function<bool(const QStringList& removals)>;

// Synchronises the dictionary with the database through `listing` ("GetTableNames" or another
// table method); false, with nothing changed, when the table list fails. Every listing is read
// before anything changes, so one that raises leaves the dictionary as it was. A table whose field
// list fails keeps its fields as they are. Without `askRemoval` what the database lacks is removed.
bool SyncWithDatabase(TCustomClientDataSet& tables, const QString& tableMethod, const TDictionaryListing& listing,
                      const TDictionaryProgress& progress = nullptr,
                      const TDictionaryRemovalQuestion& askRemoval = nullptr);

// Deletes the current table with all its fields.
void DeleteDictionaryTable(TCustomClientDataSet& tables);
// The field names of the current table in NUM order.
QStringList DictionaryFieldNames(TCustomClientDataSet& tables);
