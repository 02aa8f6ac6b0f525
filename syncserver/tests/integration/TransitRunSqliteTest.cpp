// A transit run between two demo sites on their SQLite databases.
#include "support/TransitSites.h"

INSTANTIATE_TEST_SUITE_P(SQLite, TransitSites, ::testing::Values(TSqlEngine::SQLite));
