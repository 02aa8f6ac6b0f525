// The ADO client dataset's cases on the demo site's own SQLite file.

#include "integration/AdoClientScenarios.h"

namespace adoclient {

INSTANTIATE_TEST_SUITE_P(SQLite, AdoClientSite, ::testing::Values(TSqlEngine::SQLite), EngineName);

} // namespace adoclient
