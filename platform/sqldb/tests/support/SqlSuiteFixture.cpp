/*
 * Gives each test the database of its engine first, then an open connection to it.
 */
#include "SqlSuite.h"

void SqlSuite::SetUp() {
    VORNA_OPEN_TEST_DATABASE(m_database, E().Engine);
    m_connection = std::make_unique<TSqlConnection>(m_database->ConnectionString());
    m_connection->Open();
}

std::string EngineName(const ::testing::TestParamInfo<SqlEngineTraits>& info) { return info.param.Name; }
