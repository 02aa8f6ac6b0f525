/*
 * Raises a dialect below sdOracle to sdOracle and keeps higher ones unchanged.
 */
#include "adokit/SQLDialects.h"

int GeneratedSQLDialect(int dialect, TSqlEngine engine) {
    switch (engine) {
    case TSqlEngine::SQLite:
    case TSqlEngine::PostgreSQL: return dialect >= sdOracle ? dialect : int(sdOracle);
    }
    return sdOracle;
}
