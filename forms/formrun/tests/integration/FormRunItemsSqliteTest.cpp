// The datasets of a form on a demo site with its SQLite database.

#include "FormRunItemsSuite.h"

namespace formrunitems {
INSTANTIATE_TEST_SUITE_P(SQLite, FormRunItems, ::testing::Values(TSqlEngine::SQLite));
}
