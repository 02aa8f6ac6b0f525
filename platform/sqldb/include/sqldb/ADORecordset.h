#pragma once
// A disconnected, client-side recordset: described fields and rows that keep their pending
// changes. An ADO dataset (ADODataSet.h) shows one; its clones share it, each with a cursor,
// filter and order of its own. A changed row keeps the values it was read with beside its new
// ones until the changes are sent to the database (UpdateBatch) or dropped (CancelBatch).
//
// The fields of a recordset made here (not read by a command) can all be written, whatever
// their attributes; those of a command's result are read-only unless adFldUpdatable.

#include "sqldb/FieldType.h"

#include <variant/Variant.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomADODataSet;

// Attributes of a recordset field, as the platform numbers them.
enum TADOFieldAttribute : std::uint32_t {
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldKeyColumn = 0x8000
};

// The defined size of long (memo and blob) fields.
inline constexpr int ADOLongFieldSize = 2147483647;

struct TADOFieldDesc {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int DefinedSize = 0;  // characters of a string, bytes of a byte field, ADOLongFieldSize for long ones
    int Precision = 0;    // total digits of a numeric field
    int NumericScale = 0; // digits after the point
    std::uint32_t Attributes = 0;
    QString BaseTable;  // the table the column was read from; empty for expressions and made fields
    QString BaseColumn; // its name there
};

class TADORecordset {
public:
    TADORecordset() = default;
    explicit TADORecordset(std::vector<TADOFieldDesc> fields) : m_fields(std::move(fields)) {}
    TADORecordset(const TADORecordset&) = delete;
    TADORecordset& operator=(const TADORecordset&) = delete;

    const std::vector<TADOFieldDesc>& Fields() const noexcept { return m_fields; }
    // Adds a field; a recordset that holds rows takes none (EDatabaseError).
    void AppendField(const TADOFieldDesc& field);
    int FieldIndex(const QString& name) const; // ignoring case; -1 when absent

    // Rows not deleted; rows with pending changes (deleted ones included).
    int RecordCount() const;
    int PendingCount() const;

private:
    friend class TCustomADODataSet;
    struct Row {
        std::uint32_t id = 0;
        TUpdateStatus status = TUpdateStatus::usUnmodified;
        std::vector<Variant> values;
        std::vector<Variant> original; // the values it was read with, while modified or deleted
    };
    Row* Add(std::vector<Variant> values, TUpdateStatus status, const Row* before);
    void Remove(const Row* row);
    Row* Find(std::uint32_t id) const;

    std::vector<TADOFieldDesc> m_fields;
    std::vector<std::unique_ptr<Row>> m_rows; // the stored order
    std::vector<TCustomADODataSet*> m_views;  // datasets showing this recordset
    std::uint32_t m_nextId = 1;
    bool m_fromCommand = false;
};
