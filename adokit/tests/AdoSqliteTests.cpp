/*
 * Runs the shared AdoSuite tests against SQLite, using EngineName for the names.
 */
#include "support/AdoSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, AdoSuite, ::testing::Values(SqliteTraits), EngineName);
