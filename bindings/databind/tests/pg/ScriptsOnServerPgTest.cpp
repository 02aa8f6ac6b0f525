/*
 * Runs the shared ScriptsOnServer tests on PostgreSQL, with the engine's name in each test name.
 */
#include "integration/ScriptsOnServerSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, ScriptsOnServer, ::testing::Values(PgTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
