#pragma once
// The SQL dialect number of a database connection (key "SQLDialect" of its section, stored and
// read as it stands) and the grammar of the statements the system generates for it. The numbers
// name engines this system does not run on: 0 "MS SQL Server (T-SQL)", 1 "MS Accesss",
// 2 "ORACLE"; the connection's real engine is the one its connection string names
// (TConnectionString::Engine), SQLite or PostgreSQL, and the generated statements follow it.
//
//   dialect  its own forms                               SQLite    PostgreSQL   generated as
//   0        SELECT TOP 100 PERCENT, [table] names       refuses   refuses      2
//   1        [table] names, joins nested in ( )          takes     refuses      2
//   2        plain names, INSERT ... VALUES ( ... )      takes     takes        2
//   3+       plain names, INSERT ... SELECT ...          takes     takes        as stored
// SQLite and PostgreSQL share the generated grammar, so that a site whose database moves from one
// to the other keeps the statements its catalogs hold.

#include <sqldb/ConnectionString.h>

enum TSQLDialectNumber { sdTransactSQL = 0, sdAccess = 1, sdOracle = 2 };

// The dialect whose statements the engine takes, for a connection whose section names `dialect`.
int GeneratedSQLDialect(int dialect, TSqlEngine engine);
