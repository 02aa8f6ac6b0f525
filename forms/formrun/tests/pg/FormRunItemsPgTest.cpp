// The datasets of a form on a demo site with its database on PostgreSQL: only the connection
// settings differ.

#include "../integration/FormRunItemsSuite.h"
#include "../integration/FormRunLookupsSuite.h"
#include "../integration/MDNodeRunnerSuite.h"
#include "../integration/MDViewPreviewSuite.h"

namespace formrunitems {
INSTANTIATE_TEST_SUITE_P(PostgreSQL, FormRunItems, ::testing::Values(TSqlEngine::PostgreSQL));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, FormRunLookups, ::testing::Values(TSqlEngine::PostgreSQL));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDNodeRunnerServer, ::testing::Values(TSqlEngine::PostgreSQL));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDViewPreviewServer, ::testing::Values(TSqlEngine::PostgreSQL));
} // namespace formrunitems
