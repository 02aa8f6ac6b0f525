// The datasets of a form on a demo site with its SQLite database.

#include "FormRunItemsSuite.h"
#include "FormRunLookupsSuite.h"
#include "MDNodeRunnerSuite.h"
#include "MDViewPreviewSuite.h"

namespace formrunitems {
INSTANTIATE_TEST_SUITE_P(SQLite, FormRunItems, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(SQLite, FormRunLookups, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(SQLite, MDNodeRunnerServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(SQLite, MDViewPreviewServer, ::testing::Values(TSqlEngine::SQLite));
} // namespace formrunitems
