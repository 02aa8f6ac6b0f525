// The grid and the tree list over the demo site's shop on PostgreSQL.

#include "support/GridServerSuite.h"

namespace gridserver {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, GridOverServer, ::testing::Values(TSqlEngine::PostgreSQL), EngineName);

} // namespace gridserver
