#pragma once
// A disconnected, client-side recordset: described fields and rows that keep their pending
// changes, held in a row store (dataset/RowStore.h) that tracks them as pending. An ADO dataset
// (ADODataSet.h) shows one; its clones share it, each with a cursor, filter and order of its own.
// A changed row keeps the values it was read with beside its new ones until the changes are sent
// to the database (UpdateBatch) or dropped (CancelBatch).
//
// The fields of a recordset made here (not read by a command) can all be written, whatever
// their attributes; those of a command's result are read-only unless adFldUpdatable.
//
// Persistence. A recordset is saved whole, pending changes included (each row's status, its
// values and the values it was read with), in one of two forms, and read back from either:
//   pfADTG  the compact binary form: "VARS", u16 version, u8 flags (bit 0: read by a command),
//           the fields, the rows, and a CRC-32 of everything before it (RecordsetBinary.cpp);
//   pfXML   an XML document <recordset> with <fields> and <rows> (RecordsetXml.cpp).
// Marshal writes the binary form under its own magic "VARM", optionally with the pending rows
// only, for handing a recordset to another process; Unmarshal reads only that form. Readers
// check every count and length against what is left before they allocate, and raise
// EDataPacketError for input that is truncated, corrupt or of another form. Values are kept with
// their variant types (integers of each width, floats, currency, dates, texts, byte arrays,
// Booleans, Null, Empty); a value of any other kind cannot be saved (EDataPacketError).

#include "sqldb/FieldType.h"

#include <dataset/RowStore.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomADODataSet;

// The persistence forms, numbered as the platform numbers them.
enum class TPersistFormat : std::uint8_t { pfADTG = 0, pfXML = 1 };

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
    TADORecordset();
    explicit TADORecordset(std::vector<TADOFieldDesc> fields);
    TADORecordset(const TADORecordset&) = delete;
    TADORecordset& operator=(const TADORecordset&) = delete;

    const std::vector<TADOFieldDesc>& Fields() const noexcept { return m_fields; }
    // Adds a field; a recordset that holds rows takes none (EDatabaseError).
    void AppendField(const TADOFieldDesc& field);
    int FieldIndex(const QString& name) const; // ignoring case; -1 when absent

    // Rows not deleted; rows with pending changes (deleted ones included).
    int RecordCount() const;
    int PendingCount() const;
    // Whether the rows were read by a command (its fields keep their read-only attributes).
    bool FromCommand() const noexcept { return m_fromCommand; }

    // The stored rows, deleted ones included, in their order; the values a row was read with
    // are empty unless it is modified or deleted.
    int RowCount() const noexcept { return int(m_store.rows.size()); }
    TUpdateStatus RowStatus(int row) const;
    std::vector<Variant> RowValues(int row) const;
    const std::vector<Variant>& RowOriginal(int row) const;
    // The store holding the rows, for reading.
    const TRowStore& Store() const noexcept { return m_store; }

    // Appends the rows of `other` that have pending changes of the given states, each with its
    // state and the values it was read with: the changes of several recordsets of one source
    // sent as one, or one's changes in parts. The fields must be the same by name and type
    // (EDatabaseError).
    void AppendPendingRows(const TADORecordset& other,
                           TUpdateStatusSet states = TUpdateStatusSet(usfModified | usfInserted |
                                                                      usfDeleted));

    QByteArray Save(TPersistFormat format) const;
    // Replaces the file whole (through a temporary file): a save cut short leaves the old one.
    void SaveToFile(const QString& fileName, TPersistFormat format) const;
    // Either form, told apart by its first bytes.
    static std::shared_ptr<TADORecordset> Load(const QByteArray& bytes);
    static std::shared_ptr<TADORecordset> LoadFromFile(const QString& fileName);
    QByteArray Marshal(bool modifiedOnly) const;
    static std::shared_ptr<TADORecordset> Unmarshal(const QByteArray& bytes);
    // Whether the bytes begin as the binary form or as the marshalled form.
    static bool IsBinary(const QByteArray& bytes);
    static bool IsMarshalled(const QByteArray& bytes);

private:
    friend class TCustomADODataSet;
    const TStoredRow& RowAt(int row) const;
    QByteArray ToBinary(const char* magic, bool modifiedOnly) const;
    static std::shared_ptr<TADORecordset> FromBinary(const QByteArray& bytes, const char* magic);
    QByteArray ToXml() const;
    static std::shared_ptr<TADORecordset> FromXml(const QByteArray& bytes);
    // Checks a row read from outside and appends it.
    void AppendLoaded(TUpdateStatus status, std::vector<Variant> values, std::vector<Variant> original);

    std::vector<TADOFieldDesc> m_fields;
    TRowStore m_store; // the rows in their stored order; its observers are the datasets showing them
    bool m_fromCommand = false;
};
