#pragma once
// Values between Variant and the texts the engines speak.

#include "sqldb/FieldType.h"
#include "sqldb/SqlColumn.h"

#include <variant/Utf8Text.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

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
std::vector<TTextRead> TextReadsOf(const std::vector<TSqlColumn>& columns);
// A column's UTF-8 text as Utf8TextToValue makes it, through the column's reader; not for Bytes.
Variant ReadTypedText(TTextRead read, TFieldType type, const char* text, int size);
inline Variant ReadColumnText(TTextRead read, TFieldType type, const char* text, int size) {
    if (read == TTextRead::String) return Variant(Utf8Text(text, size));
    return ReadTypedText(read, type, text, size);
}

// A decimal number as currency when it fits, else as a double.
Variant DecimalValue(TFieldType type, QStringView text);
