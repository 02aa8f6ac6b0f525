/*
 * Runs the shared ScriptsOnServer tests on SQLite, with the engine's name in each test name.
 */
#include "integration/ScriptsOnServerSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, ScriptsOnServer, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
