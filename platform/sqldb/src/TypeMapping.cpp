/*
 * Fills a column's type, size, precision and scale from what each engine reports: a free text for
 * SQLite, a type number with a packed modifier for PostgreSQL. Both mappers end in Set, or in
 * SetNumeric for decimals, so DataType and Size are written on every path, while Precision and
 * Scale change only for decimals.
 */
#include "TypeMapping.h"

#include <QRegularExpression>

namespace {

void Set(TSqlColumn& c, TFieldType type, int size = 0) {
    c.DataType = type;
    c.Size = size;
}

}  // namespace

void SetNumeric(int precision, int scale, TSqlColumn& c) {
    c.Precision = precision;
    c.Scale = scale;
    // Size holds the scale here, not a width: NUMERIC(12,2) becomes ftBCD with Size 2. A precision
    // of 0 means none was declared; it fails the first test, so the column becomes ftFMTBcd.
    Set(c, precision > 0 && precision <= 18 && scale <= 4 ? TFieldType::ftBCD : TFieldType::ftFMTBcd, scale);
}

void MapSqliteDeclaredType(const QString& declared, TSqlColumn& c) {
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*([A-Z_][A-Z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    const QString upper = declared.toUpper();
    const QRegularExpressionMatch m = shape.match(upper);
    // A text the pattern does not take keeps its brackets: VARCHAR(MAX) has no digits there,
    // equals none of the names below and reaches the CHAR test near the end, which makes it
    // ftMemo.
    const QString base = m.hasMatch() ? m.captured(1).simplified() : upper.simplified();
    const bool hasWidth = m.hasMatch() && m.hasCaptured(2);
    const int width = hasWidth ? m.captured(2).toInt() : 0;
    const int scale = m.hasMatch() && m.hasCaptured(3) ? m.captured(3).toInt() : 0;

    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == QLatin1String(n)) return true;
        return false;
    };

    if (base.isEmpty()) return Set(c, TFieldType::ftUnknown);
    // Whole names have to be compared before the fragment tests at the end: SMALLINT contains INT
    // and would become ftInteger there. INT and INTEGER are in none of these lists and get
    // ftInteger that way.
    if (is({"GUID", "UUID", "UNIQUEIDENTIFIER"})) return Set(c, TFieldType::ftGuid, 38);
    if (is({"BOOLEAN", "BOOL", "BIT", "LOGICAL"})) return Set(c, TFieldType::ftBoolean);
    if (is({"TINYINT", "SMALLINT", "INT2"})) return Set(c, TFieldType::ftSmallint);
    if (is({"WORD", "UNSIGNED SMALLINT"})) return Set(c, TFieldType::ftWord);
    if (is({"BIGINT", "INT8", "UNSIGNED BIG INT"})) return Set(c, TFieldType::ftLargeint);
    if (is({"MONEY", "SMALLMONEY", "CURRENCY"})) return Set(c, TFieldType::ftCurrency);
    if (is({"NUMERIC", "DECIMAL", "NUMBER"})) return SetNumeric(width, scale, c);
    if (is({"REAL", "FLOAT", "DOUBLE", "DOUBLE PRECISION", "FLOAT4", "FLOAT8"})) return Set(c, TFieldType::ftFloat);
    if (is({"DATE"})) return Set(c, TFieldType::ftDate);
    if (is({"TIME", "TIME WITH TIME ZONE", "TIME WITHOUT TIME ZONE"})) return Set(c, TFieldType::ftTime);
    if (is({"DATETIME", "TIMESTAMP", "TIMESTAMPTZ", "TIMESTAMP WITH TIME ZONE", "TIMESTAMP WITHOUT TIME ZONE",
            "SMALLDATETIME"}))
        return Set(c, TFieldType::ftDateTime);
    if (is({"CHAR", "CHARACTER", "NCHAR", "NATIONAL CHAR", "NATIONAL CHARACTER"}))
        return Set(c, TFieldType::ftFixedChar, hasWidth ? width : 1);
    // With no declared width there is no limit to put in Size, so the column becomes ftMemo.
    if (is({"NVARCHAR", "NATIONAL VARCHAR", "NATIONAL CHARACTER VARYING", "NCHAR VARYING"}))
        return hasWidth ? Set(c, TFieldType::ftWideString, width) : Set(c, TFieldType::ftMemo);
    if (is({"VARCHAR", "CHARACTER VARYING", "VARCHAR2", "VARYING CHARACTER"}))
        return hasWidth ? Set(c, TFieldType::ftString, width) : Set(c, TFieldType::ftMemo);
    if (is({"TEXT", "CLOB", "NTEXT", "MEMO", "LONGTEXT", "MEDIUMTEXT", "JSON"})) return Set(c, TFieldType::ftMemo);
    if (is({"BINARY"})) return Set(c, TFieldType::ftBytes, hasWidth ? width : 1);
    if (is({"VARBINARY"})) return hasWidth ? Set(c, TFieldType::ftVarBytes, width) : Set(c, TFieldType::ftBlob);
    if (is({"BLOB", "BYTEA", "IMAGE", "LONGBLOB", "MEDIUMBLOB"})) return Set(c, TFieldType::ftBlob);
    // SQLite's own affinity rules for what is left.
    if (base.contains(QLatin1String("INT"))) return Set(c, TFieldType::ftInteger);
    if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("CLOB")) ||
        base.contains(QLatin1String("TEXT")))
        return Set(c, TFieldType::ftMemo);
    if (base.contains(QLatin1String("BLOB"))) return Set(c, TFieldType::ftBlob);
    if (base.contains(QLatin1String("REAL")) || base.contains(QLatin1String("FLOA")) ||
        base.contains(QLatin1String("DOUB")))
        return Set(c, TFieldType::ftFloat);
    // SQLite would give such a name, STRING for instance, numeric affinity; here it stays
    // ftUnknown.
    Set(c, TFieldType::ftUnknown);
}

void MapPgType(unsigned oid, int typmod, TSqlColumn& c) {
    switch (oid) {
    case 16: return Set(c, TFieldType::ftBoolean);
    case 17: return Set(c, TFieldType::ftBlob);
    case 18: return Set(c, TFieldType::ftFixedChar, 1);
    case 19: return Set(c, TFieldType::ftString, 63);
    case 20: return Set(c, TFieldType::ftLargeint);
    case 21: return Set(c, TFieldType::ftSmallint);
    case 23: return Set(c, TFieldType::ftInteger);
    case 26: return Set(c, TFieldType::ftLargeint);
    case 700:
    case 701: return Set(c, TFieldType::ftFloat);
    case 790: return Set(c, TFieldType::ftCurrency);
    // The modifier is the declared length plus 4, and -1 when none was given: character(10) comes
    // as 14 and gives 10.
    case 1042: return Set(c, TFieldType::ftFixedChar, typmod > 4 ? typmod - 4 : 1);
    case 1043: return typmod > 4 ? Set(c, TFieldType::ftString, typmod - 4) : Set(c, TFieldType::ftMemo);
    case 1082: return Set(c, TFieldType::ftDate);
    case 1083:
    case 1266: return Set(c, TFieldType::ftTime);
    case 1114:
    case 1184: return Set(c, TFieldType::ftDateTime);
    case 1700:
        if (typmod < 4) return SetNumeric(0, 0, c);
        // Once the 4 is taken off, the precision is in the upper 16 bits and the scale in the
        // lower: numeric(12,2) comes as 786438, which gives 786434, then 12 and 2.
        return SetNumeric(((typmod - 4) >> 16) & 0xFFFF, (typmod - 4) & 0xFFFF, c);
    case 2950: return Set(c, TFieldType::ftGuid, 38);
    default: return Set(c, TFieldType::ftMemo);  // text and every other type, read as its text
    }
}
