/*
 * Fixes the shape of the table list, one row per table with a nested dataset of its fields, and
 * loads a serialized list after checking it against that shape. Parsing writes its output packet
 * only on success. Loading either fills the dataset with the parsed list or puts an empty list of
 * the same shape in its place, so code that reads the columns finds them in both cases.
 */
#include "formedit/MDTablesList.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <variant/ExceptionText.h>

#include <QStringList>
#include <memory>

namespace {

// `size` matters for the string fields; the numeric ones pass 0.
struct TFieldShape {
    const char* name;
    TFieldType type;
    int size;
};

constexpr TFieldShape TableShape[] = {
    {"NAME", TFieldType::ftString, 24},        {"DESCR", TFieldType::ftString, 150},
    {"KEYFIELD", TFieldType::ftString, 24},    {"USEGUIDKEY", TFieldType::ftSmallint, 0},
    {"USEPARTITIONS", TFieldType::ftSmallint, 0}, {"USEPERMISSIONS", TFieldType::ftSmallint, 0},
    {"USEPOSTING", TFieldType::ftSmallint, 0},
};

constexpr TFieldShape FieldShape[] = {
    {"NAME", TFieldType::ftString, 24},    {"DBTABLES_NAME", TFieldType::ftString, 24},
    {"NUM", TFieldType::ftSmallint, 0},    {"CAPTION", TFieldType::ftString, 24},
    {"TYPE", TFieldType::ftSmallint, 0},   {"DDLTYPE", TFieldType::ftString, 50},
};

// N is deduced from the array, so a row added to a shape is picked up here and in MissingField
// without a separate count.
template <std::size_t N> std::shared_ptr<TPacketMetadata> Metadata(const TFieldShape (&shape)[N]) {
    auto metadata = std::make_shared<TPacketMetadata>();
    for (const TFieldShape& field : shape)
        metadata->Fields.emplace_back(QString::fromLatin1(field.name), field.type, field.size);
    return metadata;
}

// The first field of `shape` that `metadata` lacks; empty when it has them all.
template <std::size_t N> QString MissingField(const TPacketMetadata& metadata, const TFieldShape (&shape)[N]) {
    for (const TFieldShape& field : shape)
        if (metadata.IndexOfField(QString::fromLatin1(field.name)) < 0) return QString::fromLatin1(field.name);
    return QString();
}

} // namespace

TDataPacket BlankDBTablesPacket() {
    auto tables = Metadata(TableShape);
    tables->Fields.emplace_back(DBTablesFieldsName, TFieldType::ftDataSet, 0, 0, 0, DefaultProviderFlags,
                                Metadata(FieldShape));
    TDataPacket packet;
    packet.Metadata = std::move(tables);
    return packet;
}

// The size limit is tested before any decoding. Of the plain fields just the presence is checked,
// not the type; the nested list must also be a dataset field with metadata of its own.
bool ParseDBTablesList(const QByteArray& bytes, TDataPacket& packet, QString& error) {
    if (bytes.size() > MaxDBTablesListSize) {
        error = QStringLiteral("Список таблиц слишком велик (%1 байт)").arg(bytes.size());
        return false;
    }
    TDataPacket read;
    try {
        read = TDataPacket::FromBytes(bytes);
    } catch (const std::exception& e) {
        error = QStringLiteral("Список таблиц поврежден: %1").arg(ExceptionText(e));
        return false;
    }
    QString missing = MissingField(*read.Metadata, TableShape);
    const int nested = read.Metadata->IndexOfField(DBTablesFieldsName);
    if (missing.isEmpty() && (nested < 0 || !read.Metadata->Fields[nested].Nested ||
                              read.Metadata->Fields[nested].DataType != TFieldType::ftDataSet))
        missing = DBTablesFieldsName;
    // `missing` is still empty here only if the nested field passed the test above, so the index
    // and the Nested pointer can be used.
    if (missing.isEmpty()) missing = MissingField(*read.Metadata->Fields[nested].Nested, FieldShape);
    if (!missing.isEmpty()) {
        error = QStringLiteral("В списке таблиц нет поля %1").arg(missing);
        return false;
    }
    packet = std::move(read);
    return true;
}

// Setting the packet may also throw, so it has its own handler; a parse error, a throw and a
// missing nested field all end at the blank packet below.
bool LoadDBTablesList(const QByteArray& bytes, TCustomClientDataSet& dataSet, QString& error) {
    TDataPacket packet;
    if (ParseDBTablesList(bytes, packet, error)) {
        try {
            dataSet.SetDataPacket(packet);
            // Field attributes (a hidden column) can still keep the nested list from becoming a
            // field of the dataset; such a list is as unusable as one that lacks it.
            if (dataSet.FindField(DBTablesFieldsName)) return true;
            error = QStringLiteral("В списке таблиц нет поля %1").arg(DBTablesFieldsName);
        } catch (const std::exception& e) {
            error = QStringLiteral("Список таблиц поврежден: %1").arg(ExceptionText(e));
        }
    }
    dataSet.SetDataPacket(BlankDBTablesPacket());
    return false;
}

// The exact spelling goes first, so with both Orders and ORDERS listed each is found as itself. On
// success the cursor stands on the table's row, which callers then read.
bool LocateListedTable(TCustomClientDataSet& tables, const QString& table) {
    return tables.Active() && (tables.Locate(QStringLiteral("NAME"), Variant(table)) ||
                               tables.Locate(QStringLiteral("NAME"), Variant(table), loCaseInsensitive));
}
