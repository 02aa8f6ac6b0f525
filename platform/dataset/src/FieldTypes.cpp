/*
 * Answers questions about field types from the type value alone: name, category, default size and
 * buffer length. The categories overlap, since memo types are both text and blob while the binary
 * group is the blobs without them, plus the byte types. Conversion and formatting in TField branch
 * on these groups, so moving a type between them changes how its values are stored and shown.
 */
#include "dataset/FieldTypes.h"

#include <array>

namespace {

// Indexed by the enum value, so the order must match TFieldType. If FieldTypeCount grows without a
// new name here, the extra entries are null pointers.
constexpr std::array<const char*, FieldTypeCount> Names = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
    "ftTimeStamp",  "ftFMTBcd"};

} // namespace

QString FieldTypeName(TFieldType type) {
    const int i = static_cast<int>(type);
    // Values at or above FieldTypeCount come out as "ftUnknown".
    return QLatin1String(i < FieldTypeCount ? Names[std::size_t(i)] : Names[0]);
}

bool FieldTypeFromOrdinal(int ordinal, TFieldType& type) {
    // On a bad ordinal the output argument keeps its old value, so callers must look at the
    // result.
    if (ordinal < 0 || ordinal >= FieldTypeCount) return false;
    type = static_cast<TFieldType>(ordinal);
    return true;
}

bool IsStringFieldType(TFieldType t) {
    // A GUID is held as text, so it counts as a string and takes its display width from its size.
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString ||
           t == TFieldType::ftGuid;
}

bool IsTextFieldType(TFieldType t) {
    return IsStringFieldType(t) || t == TFieldType::ftMemo || t == TFieldType::ftFmtMemo ||
           t == TFieldType::ftOraClob;
}

bool IsBlobFieldType(TFieldType t) {
    switch (t) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob:
        return true;
    default:
        return false;
    }
}

bool IsBinaryFieldType(TFieldType t) {
    // Memo, formatted memo and Oracle CLOB are blobs that hold text; they are taken out so that
    // TField::ConvertValue gives them strings rather than bytes.
    return t == TFieldType::ftBytes || t == TFieldType::ftVarBytes ||
           (IsBlobFieldType(t) && t != TFieldType::ftMemo && t != TFieldType::ftFmtMemo &&
            t != TFieldType::ftOraClob);
}

bool IsIntegerFieldType(TFieldType t) {
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}

bool IsDateTimeFieldType(TFieldType t) {
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime ||
           t == TFieldType::ftTimeStamp;
}

bool IsStorableFieldType(TFieldType t) {
    switch (t) {
    case TFieldType::ftUnknown:
    case TFieldType::ftCursor:
    case TFieldType::ftADT:
    case TFieldType::ftArray:
    case TFieldType::ftReference:
        return false;
    default:
        // The range test also rejects values cast from a number past the end of the enum.
        return static_cast<int>(t) < FieldTypeCount;
    }
}

// The meaning of size depends on the type: characters for strings, bytes for byte fields, the
// scale for decimals. The 38 for a GUID is its text in braces: 32 hex digits, 4 hyphens and 2
// braces.
int DefaultFieldSize(TFieldType t) {
    switch (t) {
    case TFieldType::ftGuid:
        return 38;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
        return 20;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
        return 16;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return 4;
    default:
        return 0;
    }
}

// Length in bytes. A string of size 20 takes 21, a wide one (20 + 1) * 2 = 42, and a variable byte
// field two more than its size. Blob and memo types fall through to 0.
int FieldDataSize(TFieldType t, int size) {
    switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftGuid:
        return size + 1;
    case TFieldType::ftWideString:
        return (size + 1) * 2;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
        return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftInterface:
    case TFieldType::ftIDispatch:
    case TFieldType::ftDataSet:
        return 4;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
    case TFieldType::ftLargeint:
        return 8;
    case TFieldType::ftTimeStamp:
    case TFieldType::ftVariant:
        return 16;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return 34;
    case TFieldType::ftBytes:
        return size;
    case TFieldType::ftVarBytes:
        return size + 2;
    default:
        return 0;
    }
}
