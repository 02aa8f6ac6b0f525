#pragma once
// What a result set tells about one of its columns.

#include "sqldb/FieldType.h"

#include <QString>

struct TSqlColumn {
    QString Name;        // as the result names it
    QString BaseTable;   // the table the column comes from; empty for expressions
    QString BaseColumn;  // its name in that table
    QString NativeType;  // the database's type text ("VARCHAR(40)", "int4")
    TFieldType DataType = TFieldType::ftUnknown;
    // Declared width: characters for strings, bytes for fixed and variable byte fields, 38 for
    // GUIDs, the number of decimals for ftBCD and ftFMTBcd (the platform's convention); else 0.
    int Size = 0;
    int Precision = 0;   // total digits of a numeric column
    int Scale = 0;       // digits after the point
    bool Nullable = true;
    bool Key = false;       // part of the table's primary key
    bool ReadOnly = false;  // an expression or a generated column
};
