#pragma once
// The platform's field types and the small enumerations every dataset shares. The ordinals are
// part of the wire and of stored files: parameter lists, data packets and request owner data
// carry them as plain numbers.

#include <QString>
#include <cstdint>

enum class TFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37
};
inline constexpr int FieldTypeCount = 38;

// The enumeration name ("ftString"); "ftUnknown" for an ordinal out of range.
QString FieldTypeName(TFieldType type);
// The type of an ordinal read from the wire; false when the number names no field type.
bool FieldTypeFromOrdinal(int ordinal, TFieldType& type);

// Families of field types as datasets, packets and parameter lists treat them.
bool IsStringFieldType(TFieldType type);  // ftString, ftFixedChar, ftWideString, ftGuid
bool IsTextFieldType(TFieldType type);    // string family and the memo types
bool IsBlobFieldType(TFieldType type);    // blob and memo types
bool IsBinaryFieldType(TFieldType type);  // bytes, var bytes and the binary blob types
bool IsIntegerFieldType(TFieldType type); // small integer, integer, word, auto-increment, large integer
bool IsDateTimeFieldType(TFieldType type);
// Types a dataset can hold a value of (everything but ftUnknown, ftCursor, ftADT, ftArray,
// ftReference); ftDataSet holds nested rows.
bool IsStorableFieldType(TFieldType type);
// The size a field of this type gets when none is given: 38 for GUIDs, 20 for strings, 0 else.
int DefaultFieldSize(TFieldType type);
// Bytes a value of the field occupies in a record buffer of the platform: a string's size plus
// its terminating zero, a wide string's characters and terminator at two bytes each, the width
// of fixed types; blobs keep 0.
int FieldDataSize(TFieldType type, int size);

enum class TFieldKind : std::uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum class TDataSetState : std::uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

// Status of a record in a client dataset's change log.
enum class TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };
// Kinds of change a resolver applies; ordinals as the platform numbers them.
enum class TUpdateKind : std::uint8_t { ukModify = 0, ukInsert = 1, ukDelete = 2 };
// What to do with a row the server refused, in the platform's order.
enum class TReconcileAction : std::uint8_t {
    raSkip = 0,
    raAbort = 1,
    raMerge = 2,
    raCorrect = 3,
    raCancel = 4,
    raRefresh = 5
};
// Answer of the error events of edit, post and delete.
enum class TDataAction : std::uint8_t { daFail, daAbort, daRetry };

// Bits of a field's provider flags: which statements a resolver puts it in.
enum TProviderFlag : std::uint8_t { pfInUpdate = 0x01, pfInWhere = 0x02, pfInKey = 0x04, pfHidden = 0x08 };
using TProviderFlags = std::uint8_t;
inline constexpr TProviderFlags DefaultProviderFlags = pfInUpdate | pfInWhere;

// Options of Locate.
enum TLocateOption : std::uint8_t { loCaseInsensitive = 0x01, loPartialKey = 0x02 };
using TLocateOptions = std::uint8_t;

// Options of the filter text.
enum TFilterOption : std::uint8_t { foCaseInsensitive = 0x01, foNoPartialCompare = 0x02 };
using TFilterOptions = std::uint8_t;

// Options of an index definition.
enum TIndexOption : std::uint8_t {
    ixPrimary = 0x01,
    ixUnique = 0x02,
    ixDescending = 0x04,
    ixCaseInsensitive = 0x08,
    ixExpression = 0x10
};
using TIndexOptions = std::uint8_t;

// Which records of the change log a client dataset shows.
enum TUpdateStatusFilter : std::uint8_t {
    usfUnmodified = 0x01,
    usfModified = 0x02,
    usfInserted = 0x04,
    usfDeleted = 0x08
};
using TUpdateStatusSet = std::uint8_t;
inline constexpr TUpdateStatusSet DefaultStatusFilter = usfUnmodified | usfModified | usfInserted;
