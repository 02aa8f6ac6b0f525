#pragma once
// What the two persistence forms of a recordset share: the kinds of value they carry, each
// written as one tag number, and the checks on what they read.

#include "sqldb/ADORecordset.h"

#include <QString>
#include <cstdint>

namespace recordset {

// Tags of stored values: the variant type codes where they fit a byte, and two of our own.
enum ValueTag : std::uint8_t {
    tagEmpty = 0x00,
    tagNull = 0x01,
    tagSmallint = 0x02,
    tagInteger = 0x03,
    tagSingle = 0x04,
    tagDouble = 0x05,
    tagCurrency = 0x06,
    tagDate = 0x07,
    tagOleStr = 0x08,
    tagBoolean = 0x0B,
    tagShortInt = 0x10,
    tagByte = 0x11,
    tagWord = 0x12,
    tagLongWord = 0x13,
    tagInt64 = 0x14,
    tagString = 0x80, // the platform's 8-bit string, kept as text
    tagBytes = 0x81   // a one-dimensional byte array
};

enum class TagForm { none, integer, floating, currency, text, bytes };

// The tag of a value; raises EDataPacketError for a value no form can keep.
ValueTag TagOf(const Variant& value);
// How a tag's payload is written; none for Empty and Null, and for a number that is no tag.
TagForm FormOf(std::uint8_t tag);
bool IsTag(std::uint8_t tag);

// The number an integer or Boolean value is written as (a Boolean as 0 or 1).
qint64 IntegerPayload(const Variant& value);
// Values of a tag from their payloads; an integer out of its type's range is corrupt.
Variant IntegerValue(std::uint8_t tag, qint64 value);
Variant FloatValue(std::uint8_t tag, double value);

inline constexpr int FormVersion = 1;
// Flags of the stored recordset.
inline constexpr std::uint8_t FlagFromCommand = 0x01;

[[noreturn]] void Corrupt(const QString& detail);

} // namespace recordset
