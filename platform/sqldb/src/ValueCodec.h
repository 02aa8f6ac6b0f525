#pragma once
// Values between Variant and the texts the engines speak.

#include "sqldb/FieldType.h"

#include <variant/Utf8Text.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringView>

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

// A decimal number as currency when it fits, else as a double.
Variant DecimalValue(TFieldType type, QStringView text);
