#pragma once
// Values between Variant and the texts the engines speak.

#include "sqldb/FieldType.h"

#include <variant/Variant.h>

#include <QString>
#include <QStringView>
#include <climits>
#include <cmath>
#include <cstdint>

// How a parameter value is bound.
enum class TParamKind { Null, Integer, Float, Text, Bytes };

TParamKind ParamKind(const Variant& value);  // raises ESqlError for arrays, objects, interfaces
// The value as text: integers and decimals with ".", booleans as 1/0, date-times as ISO text.
QString ParamText(const Variant& value);

// A value read as text, typed by its column: numbers, booleans ("t", "true", "1"…), date-times
// in ISO text and GUIDs in braces. Text that does not read as the column's type comes back as
// text, never lost. ftBlob and friends are not handled here.
Variant TextToValue(TFieldType type, QStringView text);
// The same for a driver's UTF-8 text.
Variant Utf8TextToValue(TFieldType type, const char* text, int size);

// How the texts of a column are read, chosen once per column by its field type: the forms
// engines send for each kind nearly always have a reader of their own.
enum class TTextRead : std::uint8_t {
    String,       // the text as it stands
    WholeNumber,
    Decimal,      // ftBCD: currency when it fits
    DateTime,
    Bytes,        // in the engine's own byte form, which its driver reads
    Typed,        // every other type, read as Utf8TextToValue reads it
};
TTextRead TextReadOf(TFieldType type);

// A whole number read for a column of a whole-number type: an int where it fits, unless the
// column is ftLargeint.
inline Variant WholeNumberValue(TFieldType type, qint64 v) {
    if (type != TFieldType::ftLargeint && v >= INT_MIN && v <= INT_MAX) return Variant(int(v));
    return Variant(static_cast<long long>(v));
}
// A date-time read for a column of a date or time type: a date column keeps the day, a time
// column the time of day.
inline Variant DateTimeValue(TFieldType type, double dateTime) {
    if (type == TFieldType::ftDate) dateTime = std::trunc(dateTime);
    if (type == TFieldType::ftTime) dateTime = std::fabs(dateTime - std::trunc(dateTime));
    return Variant::FromDate(dateTime);
}

// A decimal number as currency when it fits, else as a double.
Variant DecimalValue(TFieldType type, QStringView text);
