#pragma once
// The engine suite: the same tests run on SQLite and on PostgreSQL (TestDatabase.h).

#include <TestDatabase.h>
#include <sqldb/SqlConnection.h>

#include <gtest/gtest.h>

#include <memory>

class SqlSuite : public ::testing::TestWithParam<SqlEngineTraits> {
protected:
    void SetUp() override;
    const SqlEngineTraits& E() const { return GetParam(); }
    TSqlConnection& Db() { return *m_connection; }
    const QString& ConnectionString() const { return m_database->ConnectionString(); }

private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TSqlConnection> m_connection;
};

std::string EngineName(const ::testing::TestParamInfo<SqlEngineTraits>& info);
