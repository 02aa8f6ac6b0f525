/*
 * Runs the TableScriptsOnDatabase suite on SQLite, naming its case after the engine.
 */
#include "support/TableScriptsFixture.h"

INSTANTIATE_TEST_SUITE_P(Engine, TableScriptsOnDatabase, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
