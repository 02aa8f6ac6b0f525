/*
 * Maps variants to the one-byte tags of the binary forms and back. On writing, TagOf picks the tag
 * and FormOf groups tags by how their payload is laid out; on reading, FormOf makes the same
 * choice from the stored byte, and IntegerValue or FloatValue rebuilds the variant. Payloads that
 * do not fit the tag's type go to Corrupt, which always throws.
 */
#include "RecordsetValues.h"

#include <dataset/DBErrors.h>

namespace recordset {

void Corrupt(const QString& detail) {
    throw EDataPacketError(QStringLiteral("Повреждённый набор записей: ") + detail);
}

ValueTag TagOf(const Variant& value) {
    switch (value.VarType()) {
    case varEmpty:
        return tagEmpty;
    case varNull:
        return tagNull;
    case varSmallint:
        return tagSmallint;
    case varInteger:
        return tagInteger;
    case varSingle:
        return tagSingle;
    case varDouble:
        return tagDouble;
    case varCurrency:
        return tagCurrency;
    case varDate:
        return tagDate;
    case varOleStr:
        return tagOleStr;
    case varBoolean:
        return tagBoolean;
    case varShortInt:
        return tagShortInt;
    case varByte:
        return tagByte;
    case varWord:
        return tagWord;
    case varLongWord:
        return tagLongWord;
    case varInt64:
        return tagInt64;
    case varString:
        return tagString;
    default:
        // Only a byte array of one dimension has a tag; other variant types cannot be stored.
        if (value.IsByteArray() && value.DimCount() == 1) return tagBytes;
        throw EDataPacketError(
            QStringLiteral("Значение с типом варианта 0x%1 нельзя сохранить в наборе записей")
                .arg(value.VarType(), 4, 16, QLatin1Char('0')));
    }
}

qint64 IntegerPayload(const Variant& value) {
    // A boolean is stored as exactly 0 or 1, the two values IntegerValue accepts for it.
    return value.VarType() == varBoolean ? (value.ToBool() ? 1 : 0) : value.ToInt64();
}

TagForm FormOf(std::uint8_t tag) {
    switch (tag) {
    case tagSmallint:
    case tagInteger:
    case tagBoolean:
    case tagShortInt:
    case tagByte:
    case tagWord:
    case tagLongWord:
    case tagInt64:
        return TagForm::integer;
    case tagSingle:
    case tagDouble:
    case tagDate:
        return TagForm::floating;
    case tagCurrency:
        return TagForm::currency;
    case tagOleStr:
    case tagString:
        return TagForm::text;
    case tagBytes:
        return TagForm::bytes;
    default:
        return TagForm::none;
    }
}

bool IsTag(std::uint8_t tag) {
    return tag == tagEmpty || tag == tagNull || FormOf(tag) != TagForm::none;
}

Variant IntegerValue(std::uint8_t tag, qint64 value) {
    if (tag == tagBoolean) {
        if (value != 0 && value != 1) Corrupt(QStringLiteral("недопустимое логическое значение"));
        return Variant(value == 1);
    }
    // The tag is cast straight to a variant type, so integer tags must keep the same numbers as
    // those types.
    const Variant v = Variant::OfOrdinal(TVarType(tag), value);
    // Reading the number back shows whether the narrower type changed it: 300 does not survive as
    // a byte.
    if (v.ToInt64() != value) Corrupt(QStringLiteral("число вне допустимого диапазона"));
    return v;
}

Variant FloatValue(std::uint8_t tag, double value) {
    if (tag == tagSingle) {
        const float f = float(value);
        // A single widened to a double converts back exactly, so 0.5 passes and the double 0.1 is
        // refused. NaN differs even from itself, so `value == value` lets it through.
        if (double(f) != value && value == value) Corrupt(QStringLiteral("число вне допустимого диапазона"));
        return Variant(f);
    }
    return tag == tagDate ? Variant::FromDate(value) : Variant(value);
}

} // namespace recordset
