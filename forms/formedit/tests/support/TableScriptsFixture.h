#pragma once
// The generator's worked example: table GOODS with key ID, partitions, permissions and posting,
// a node that uses postings; columns NAME (ascending), PRICE and UNIT_ID looked up in UNITS
// (key ID, shown NAME, alias UNIT_NAME). And a suite that runs what it generates, for a
// connection naming each dialect, on a real database of each engine, the partition value holding
// a quote.

#include "formedit/TableScripts.h"

#include <TestDatabase.h>

#include <gtest/gtest.h>
#include <memory>

TTableScriptInput WorkedExample(int dialect);

class TableScriptsOnDatabase : public ::testing::TestWithParam<SqlEngineTraits> {
protected:
    void SetUp() override;

    std::unique_ptr<TestDatabase> db;
};
