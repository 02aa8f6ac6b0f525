#pragma once
// Whether a text ends with a statement terminator that the engine would take as one: a ";"
// outside quotes, comments and dollar-quoted bodies, and, on SQLite, outside the BEGIN … END of
// a trigger.

#include "sqldb/ConnectionString.h"

#include <QString>

bool EndsWithTerminator(const QString& sql, TSqlEngine engine);
