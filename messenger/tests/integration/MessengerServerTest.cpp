/*
 * Runs the server suite on SQLite, so SetUp opens no PostgreSQL database.
 */
#include "integration/MessengerServerSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, MessengerOnServer, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
