#pragma once
// Fields whose values are numbers (integers, floats, currency and decimals).

#include <dataset/FieldTypes.h>

inline bool IsNumberFieldType(TFieldType type) {
    return IsIntegerFieldType(type) || type == TFieldType::ftFloat || type == TFieldType::ftCurrency ||
           type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
}
