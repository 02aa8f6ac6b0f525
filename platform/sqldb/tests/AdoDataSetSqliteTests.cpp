/*
 * Runs the shared AdoDataSetSuite on SQLite by instantiating it with that engine's traits.
 */
#include "support/AdoDataSetSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, AdoDataSetSuite, ::testing::Values(SqliteTraits), EngineName);
