/*
 * Instantiates the remote dataset tests for SQLite; BusinessData comes already instantiated.
 */
#include "integration/BusinessDataSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, RemoteDataSet, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
