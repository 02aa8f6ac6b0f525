#include "integration/MessengerLimitsSuite.h"

INSTANTIATE_TEST_SUITE_P(Engine, MessengerLimits, ::testing::Values(PgTraits),
                         [](const auto& info) { return std::string(info.param.Name); });
