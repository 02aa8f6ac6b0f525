#pragma once
// A change the database refused, told in Russian: what was wrong and, where the engine names it
// or the values written show it, the field (overflow, text too long, a required field left
// empty, a duplicate key, a missing or still used reference, an impossible date). The engine's
// own words go to the log ("vorna.sqldb"), never to the user.

#include "sqldb/SqlError.h"

#include <dataset/Params.h>

// `written`: the parameters of the statement, named by their columns ("OLD_" + column for the
// values that found the row).
QString SqlChangeErrorText(const ESqlError& error, const TParams& written);
