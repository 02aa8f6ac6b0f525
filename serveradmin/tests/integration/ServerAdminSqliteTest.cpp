/*
 * Runs the shared administration suite against SQLite.
 */
#include "integration/ServerAdminSuite.h"

// Name becomes the test suffix: gtest allows only letters, digits, underscores.
INSTANTIATE_TEST_SUITE_P(Engine, ServerAdminOnServer, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
