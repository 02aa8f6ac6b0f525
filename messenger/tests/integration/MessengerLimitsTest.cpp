/*
 * Runs the limits suite on SQLite, where its file-size checks apply.
 */
#include "integration/MessengerLimitsSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, MessengerLimits, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
