// The ADO client dataset's cases with the demo site's database on PostgreSQL.

#include "integration/AdoClientScenarios.h"

namespace adoclient {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, AdoClientSite, ::testing::Values(TSqlEngine::PostgreSQL), EngineName);

} // namespace adoclient
