#pragma once
// The data packet: how a dataset's structure and rows travel between provider and client and how
// client datasets are kept in files (".cds", ".emp", the server's store files).
//
// A packet holds metadata (fields with type, size, attributes and provider flags, nested
// datasets, index definitions, named properties) and one table of rows. Each row has a state:
// unmodified, inserted, modified (new values with the original values and the mask of changed
// fields) or deleted (with the values the server holds). A data packet may carry pending changes
// together with their undo log; a delta carries only changed rows; an error packet carries the
// rows a resolver refused and, per row, the error and the values now on the server.
//
// Two forms: a compact binary form (magic "VDPK", version, kind, then length-prefixed sections and
// a CRC-32 of everything before it) and an XML form. Readers check every length before they read
// or allocate and raise EDataPacketError for a packet that is truncated, corrupt or not a packet.

#include "dataset/FieldTypes.h"
#include "dataset/PacketValues.h"
#include "variant/LargeBlocks.h"
#include "variant/Variant.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// Attributes of a field in the metadata.
enum TPacketFieldAttribute : std::uint8_t {
    faRequired = 0x01,
    faReadOnly = 0x02,
    faHiddenCol = 0x04,
    faFixed = 0x08,
    faInternalCalc = 0x10
};

struct TPacketMetadata;

struct TPacketField {
    TPacketField() = default;
    TPacketField(QString name, TFieldType type, int size = 0, int precision = 0, std::uint8_t attributes = 0,
                 TProviderFlags providerFlags = DefaultProviderFlags,
                 std::shared_ptr<const TPacketMetadata> nested = nullptr)
        : Name(std::move(name)), DataType(type), Size(size), Precision(precision), Attributes(attributes),
          ProviderFlags(providerFlags), Nested(std::move(nested)) {}

    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;      // characters of a string, bytes of a byte field
    int Precision = 0; // digits of BCD fields
    std::uint8_t Attributes = 0;
    TProviderFlags ProviderFlags = DefaultProviderFlags;
    std::shared_ptr<const TPacketMetadata> Nested; // the nested dataset's fields (ftDataSet)

    bool IsKey() const noexcept { return (ProviderFlags & pfInKey) != 0; }
};

struct TPacketIndex {
    QString Name;
    QString Fields;        // "A;B"
    QString DescFields;    // fields sorted descending
    QString CaseInsFields; // fields compared ignoring case
    TIndexOptions Options = 0;
};

struct TPacketMetadata {
    std::vector<TPacketField> Fields;
    std::vector<TPacketIndex> Indexes;
    std::vector<std::pair<QString, Variant>> Properties; // named values of the provider

    int IndexOfField(const QString& name) const; // ignoring case; -1 when absent
    // Index among the ftDataSet fields of field `fieldIndex` (the row's Nested slot); -1 otherwise.
    int NestedSlot(int fieldIndex) const;
    int NestedCount() const;
    Variant Property(const QString& name) const; // Empty when absent
    void SetProperty(const QString& name, const Variant& value);
    bool operator==(const TPacketMetadata& other) const;
};

// Row state bits.
enum TRowState : std::uint8_t {
    rsUnmodified = 0x00,
    rsDeleted = 0x02,
    rsInserted = 0x04,
    rsModified = 0x08,
    rsDetailUpdated = 0x40, // the row itself is unchanged but its nested rows changed
};

struct TPacketTable;

struct TPacketRow {
    std::uint8_t State = rsUnmodified;
    std::uint32_t RowId = 0;       // the client's row identity; echoed in error packets
    TPacketValues Values;   // current (new) values, one per field; Null for no value
    TPacketValues Original; // values before the pending changes; empty when none
    std::vector<bool> Changed;     // modified rows: the fields whose value changed
    std::vector<std::shared_ptr<TPacketTable>> Nested; // one table per ftDataSet field

    bool IsDropped() const noexcept { return (State & rsInserted) && (State & rsDeleted); }
    // What a resolver applies for this row: insert, modify or delete (a dropped row: none).
    TUpdateKind Kind() const noexcept;
    // Values the server is expected to hold: the original values, or the current ones.
    const TPacketValues& OldValues() const noexcept { return Original.empty() ? Values : Original; }
};

// One step of the undo log of pending changes.
struct TPacketLogEntry {
    std::uint32_t Row = 0; // index of the row in the table
    TUpdateKind Kind = TUpdateKind::ukModify;
    std::uint8_t PreviousState = rsUnmodified;
    std::vector<Variant> PreviousValues;   // the row's values before the step (empty for inserts)
    std::vector<Variant> PreviousOriginal; // its original values before the step
};

struct TPacketTable {
    // A large packet's rows take large blocks (variant/LargeBlocks.h): a million of them are a
    // hundred megabytes, faulted in a huge page at a time.
    std::vector<TPacketRow, TLargeAllocator<TPacketRow>> Rows;
    std::vector<TPacketLogEntry> Log;
};

// A row the resolver could not apply.
struct TRowError {
    std::uint32_t RowId = 0;
    QString Message;
    QString Context;
    int ErrorCode = 0;
    int PreviousError = 0;
    std::vector<Variant> CurValues; // the values now on the server
    std::vector<bool> CurAssigned;  // which of CurValues are known
};

enum class TPacketKind : std::uint8_t { pkData = 0, pkDelta = 1, pkErrors = 2 };

class TDataPacket {
public:
    TPacketKind Kind = TPacketKind::pkData;
    std::shared_ptr<const TPacketMetadata> Metadata = std::make_shared<TPacketMetadata>();
    TPacketTable Data;
    std::vector<TRowError> Errors; // error packets
    bool Applied = true;           // error packets: the rows without errors were committed

    // The binary form; the XML form (UTF-8).
    QByteArray ToBinary() const;
    QByteArray ToXml() const;
    static TDataPacket FromBinary(const QByteArray& bytes);
    static TDataPacket FromXml(const QByteArray& bytes);
    // Either form, told apart by the first bytes.
    static TDataPacket FromBytes(const QByteArray& bytes);
    static bool IsBinary(const QByteArray& bytes);

    // As a variant byte array (binary form) and back; a value that is not a byte array raises.
    Variant ToVariant() const;
    static TDataPacket FromVariant(const Variant& value);

    // Checks that every row matches the metadata (value count, nested tables, log references);
    // raises EDataPacketError. Both readers call it.
    void Validate() const;
};

inline constexpr std::uint16_t DataPacketVersion = 1;
