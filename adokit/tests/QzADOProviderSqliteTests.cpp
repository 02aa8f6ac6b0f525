/*
 * Runs the shared ADO provider tests on SQLite alone.
 */
#include "support/AdoProviderSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, AdoProviderSuite, ::testing::Values(SqliteTraits), EngineName);
