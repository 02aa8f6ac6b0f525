// A transit run between two demo sites whose databases are on PostgreSQL.
#include "support/TransitSites.h"

INSTANTIATE_TEST_SUITE_P(PostgreSQL, TransitSites, ::testing::Values(TSqlEngine::PostgreSQL));
