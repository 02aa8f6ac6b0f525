/*
 * Instantiates the SqlSuite tests for PgTraits, with test names from EngineName.
 */
#include "support/SqlSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, SqlSuite, ::testing::Values(PgTraits), EngineName);
