// The module on the demo site with its database on PostgreSQL: only the connection settings differ.

#include "support/FormSvcSuite.h"

INSTANTIATE_TEST_SUITE_P(PostgreSQL, FormSvcSuite, ::testing::Values(TSqlEngine::PostgreSQL));
