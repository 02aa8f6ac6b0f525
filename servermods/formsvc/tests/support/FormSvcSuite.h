#pragma once
// The suite of the module on a running demo site; each test gets a site of its own on the
// engine of its parameter (PostgreSQL: a schema of its own on the test cluster).

#include "support/ServerProcess.h"

#include <TestDatabase.h>

#include <gtest/gtest.h>
#include <memory>

class FormSvcSuite : public ::testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TestDatabase> m_db;
    TServerProcess m_site;
};
