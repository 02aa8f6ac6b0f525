#pragma once
// How each engine's column types become the platform's field types, with their declared
// width, precision and scale. Every engine's mapping is kept here, side by side.

#include "sqldb/SqlColumn.h"

#include <QString>

// SQLite: from the declared type text ("VARCHAR(40)", "NUMERIC(12,2)", "BLOB"). An empty or
// unknown declaration leaves ftUnknown: values are then read by how each one is stored.
void MapSqliteDeclaredType(const QString& declared, TSqlColumn& column);

// PostgreSQL: from the type OID and the type modifier of the result column.
void MapPgType(unsigned oid, int typmod, TSqlColumn& column);

// Numeric columns up to 18 digits with at most 4 decimals are ftBCD (held as currency),
// wider ones ftFMTBcd.
void SetNumeric(int precision, int scale, TSqlColumn& column);
