// The module on the demo site with its SQLite database.

#include "support/FormSvcSuite.h"

INSTANTIATE_TEST_SUITE_P(SQLite, FormSvcSuite, ::testing::Values(TSqlEngine::SQLite));
