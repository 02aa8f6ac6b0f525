#include "integration/MessengerConsoleSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, MessengerConsole, ::testing::Values(PgTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
