/*
 * Supplements the data dictionary's list of tables and fields with names that exist in the
 * database but are not described there. The packet is first copied with wider name fields, the
 * server is asked for the live names, and rows for the unlisted ones are then appended to the
 * copy. The names added are returned, and a notice for the user can be worded from them. Name
 * comparison ignores case when deciding what is missing.
 */
#include "formedit/MDLiveTables.h"

#include "FormEditLog.h"
#include "formedit/MDTablesList.h"
#include "formedit/QueryColumns.h"
#include "formedit/frmEditMDNodeUnit.h"

#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/Params.h>
#include <variant/Exceptions.h>

#include <QSet>
#include <algorithm>

namespace {

// Fields that receive live names or their copies; Widened raises them to at least LiveNameSize so
// that longer database names fit.
const QStringList NameFields = {QStringLiteral("NAME"), QStringLiteral("KEYFIELD"), QStringLiteral("DBTABLES_NAME"),
                                QStringLiteral("CAPTION")};
const QString DescribeCommand = QStringLiteral("\"Каталог базы данных\" → \"Синхронизация\"");
constexpr int NamesShown = 5;

// Copies nested metadata too, since changing it through the shared pointer would also alter the
// source packet. A field already wider keeps its size.
std::shared_ptr<TPacketMetadata> Widened(const TPacketMetadata& metadata) {
    auto copy = std::make_shared<TPacketMetadata>(metadata);
    for (TPacketField& field : copy->Fields) {
        if (field.DataType == TFieldType::ftString && NameFields.contains(field.Name, Qt::CaseInsensitive))
            field.Size = std::max(field.Size, LiveNameSize);
        if (field.Nested) field.Nested = Widened(*field.Nested);
    }
    return copy;
}

QSet<QString> FoldedNames(const TPacketTable& table, int nameField) {
    QSet<QString> names;
    for (const TPacketRow& row : table.Rows)
        if (nameField < int(row.Values.size())) names.insert(row.Values[size_t(nameField)].ToString().toLower());
    return names;
}

// All values start as Null and each nested slot gets its own empty table. The unmodified state
// keeps an added row from looking like a user's edit.
TPacketRow EmptyRow(const TPacketMetadata& metadata) {
    TPacketRow row;
    row.State = rsUnmodified;
    row.Values.assign(metadata.Fields.size(), Variant::Null());
    row.Nested.resize(size_t(metadata.NestedCount()));
    for (auto& nested : row.Nested)
        nested = std::make_shared<TPacketTable>();
    return row;
}

// A field absent from the metadata is passed over, so callers can set optional ones without
// checking.
void Set(TPacketRow& row, const TPacketMetadata& metadata, const char* field, const Variant& value) {
    const int index = metadata.IndexOfField(QLatin1String(field));
    if (index >= 0) row.Values[size_t(index)] = value;
}

// Seven names give five in quotes and then " и еще 2".
QString Quoted(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names.mid(0, NamesShown))
        quoted << u'"' + name + u'"';
    QString text = quoted.join(QStringLiteral(", "));
    if (names.size() > NamesShown) text += QStringLiteral(" и еще %1").arg(names.size() - NamesShown);
    return text;
}

// On failure error is never left empty: a general text is filled in when the service call gave
// none.
bool ReadListing(const QString& connection, const QString& method, const QString& table, QStringList& names,
                 QString& error) {
    std::vector<std::pair<QString, QString>> texts;
    if (!table.isEmpty()) texts.emplace_back(QStringLiteral("TableName"), table);
    if (AskConnectionService(method, texts, connection, names, error)) return true;
    if (error.isEmpty()) error = QStringLiteral("Сервер не дал список базы данных \"%1\"").arg(connection);
    return false;
}

} // namespace

// Without an open list it starts from the blank packet. Only the copy's metadata pointer is
// replaced, so the described dataset keeps its own field sizes.
TDataPacket EditorTablesPacket(const TCustomClientDataSet* described) {
    TDataPacket packet = described && described->Active() ? described->DataPacket() : BlankDBTablesPacket();
    packet.Metadata = Widened(*packet.Metadata);
    return packet;
}

// Each accepted name joins the listed set at once, so repeats in live add one row: with CLIENTS
// listed, the names clients, Orders, ORDERS add only Orders.
QStringList AddUndescribedTables(TDataPacket& packet, const QStringList& live) {
    const TPacketMetadata& metadata = *packet.Metadata;
    const int name = metadata.IndexOfField(QStringLiteral("NAME"));
    if (name < 0) return {};
    QSet<QString> listed = FoldedNames(packet.Data, name);
    QStringList added;
    for (const QString& table : live) {
        if (table.isEmpty() || listed.contains(table.toLower())) continue;
        listed.insert(table.toLower());
        TPacketRow row = EmptyRow(metadata);
        Set(row, metadata, "NAME", Variant(table));
        Set(row, metadata, "DESCR", Variant(QStringLiteral("не описана в словаре данных")));
        for (const char* option : {"USEGUIDKEY", "USEPARTITIONS", "USEPERMISSIONS", "USEPOSTING"})
            Set(row, metadata, option, Variant(0));
        packet.Data.Rows.push_back(std::move(row));
        added << table;
    }
    return added;
}

// Adds nothing when the table is not in the packet, its row is deleted or the metadata lacks the
// needed fields. Call AddUndescribedTables first if the table itself may be undescribed.
QStringList AddUndescribedFields(TDataPacket& packet, const QString& table, const QStringList& live) {
    const TPacketMetadata& metadata = *packet.Metadata;
    const int name = metadata.IndexOfField(QStringLiteral("NAME"));
    const int nestedField = metadata.IndexOfField(DBTablesFieldsName);
    const int slot = nestedField < 0 ? -1 : metadata.NestedSlot(nestedField);
    if (name < 0 || slot < 0 || !metadata.Fields[size_t(nestedField)].Nested) return {};
    auto& rows = packet.Data.Rows;
    // An exact match is tried first, so that of two tables differing only in case the right one is
    // taken.
    auto found = std::find_if(rows.begin(), rows.end(), [&](const TPacketRow& row) {
        return row.Values[size_t(name)].ToString() == table;
    });
    if (found == rows.end())
        found = std::find_if(rows.begin(), rows.end(), [&](const TPacketRow& row) {
            return row.Values[size_t(name)].ToString().compare(table, Qt::CaseInsensitive) == 0;
        });
    if (found == rows.end() || (found->State & rsDeleted)) return {};
    if (int(found->Nested.size()) <= slot) found->Nested.resize(size_t(slot) + 1);
    if (!found->Nested[size_t(slot)]) found->Nested[size_t(slot)] = std::make_shared<TPacketTable>();
    // A copy of its own: the nested rows may be shared with the list the copy was made from.
    auto fields = std::make_shared<TPacketTable>(*found->Nested[size_t(slot)]);
    const TPacketMetadata& fieldMetadata = *metadata.Fields[size_t(nestedField)].Nested;
    const int fieldName = fieldMetadata.IndexOfField(QStringLiteral("NAME"));
    const int numField = fieldMetadata.IndexOfField(QStringLiteral("NUM"));
    if (fieldName < 0) return {};
    QSet<QString> listed = FoldedNames(*fields, fieldName);
    // Numbering continues after the highest NUM: with 1, 2 and 5 present, new fields get 6, 7 and
    // so on.
    int number = 0;
    for (const TPacketRow& row : fields->Rows)
        if (numField >= 0) number = std::max(number, row.Values[size_t(numField)].ToInt());
    // Takes the spelling from the found row, as the argument may differ in case.
    const QString tableName = found->Values[size_t(name)].ToString();
    QStringList added;
    for (const QString& field : live) {
        if (field.isEmpty() || listed.contains(field.toLower())) continue;
        listed.insert(field.toLower());
        TPacketRow row = EmptyRow(fieldMetadata);
        Set(row, fieldMetadata, "NAME", Variant(field));
        Set(row, fieldMetadata, "DBTABLES_NAME", Variant(tableName));
        Set(row, fieldMetadata, "NUM", Variant(++number));
        Set(row, fieldMetadata, "CAPTION", Variant(field));
        Set(row, fieldMetadata, "TYPE", Variant(0));
        fields->Rows.push_back(std::move(row));
        added << field;
    }
    // Puts the extended copy in place for this row only; other holders of the old nested table do
    // not see the new fields.
    found->Nested[size_t(slot)] = std::move(fields);
    return added;
}

// With a table given, its own absence from the dictionary outranks its fields, and other
// undescribed tables are not mentioned. Without one, the tables are listed. An empty result means
// there is nothing to report.
QString UndescribedNotice(const QStringList& tables, const QString& table, const QStringList& fields) {
    if (!table.isEmpty() && tables.contains(table, Qt::CaseInsensitive))
        return QStringLiteral("Таблица \"%1\" не описана в словаре данных; описать ее: %2.").arg(table, DescribeCommand);
    if (!table.isEmpty() && fields.size() == 1)
        return QStringLiteral("Поле %1 таблицы \"%2\" не описано в словаре данных; описать его: %3.")
            .arg(Quoted(fields), table, DescribeCommand);
    if (!table.isEmpty() && !fields.isEmpty())
        return QStringLiteral("Поля %1 таблицы \"%2\" не описаны в словаре данных; описать их: %3.")
            .arg(Quoted(fields), table, DescribeCommand);
    if (table.isEmpty() && tables.size() == 1)
        return QStringLiteral("Таблица %1 не описана в словаре данных; описать ее: %2.")
            .arg(Quoted(tables), DescribeCommand);
    if (table.isEmpty() && !tables.isEmpty())
        return QStringLiteral("Таблицы %1 не описаны в словаре данных; описать их: %2.")
            .arg(Quoted(tables), DescribeCommand);
    return QString();
}

bool ReadLiveTableNames(const QString& connection, QStringList& names, QString& error) {
    return ReadListing(connection, QStringLiteral("GetTableNames"), QString(), names, error);
}

// Needs a non-empty table, because ReadListing sends no TableName for an empty one.
bool ReadLiveFieldNames(const QString& connection, const QString& table, QStringList& names, QString& error) {
    return ReadListing(connection, QStringLiteral("GetFieldNames"), table, names, error);
}
