#pragma once
// A journey walked on each engine of the shop: its site started before the journey begins (on
// PostgreSQL only where a cluster is there, or where the run says one must be), and what the
// server said shown when the journey failed.

#include "support/JourneySite.h"

#include <TestDatabase.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>

class TSiteJourney : public ::testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override {
        if (GetParam() == TSqlEngine::PostgreSQL && PgConnInfo().isEmpty() && !TestDatabase::Required())
            GTEST_SKIP() << "нет кластера PostgreSQL (VORNA_PG_CONNINFO); scripts/test.sh его запускает";
        site = std::make_unique<TJourneySite>(GetParam());
    }
    void TearDown() override {
        if (HasFailure() && site) std::cerr << "ServerHost:\n" << site->Output().toStdString();
    }

    std::unique_ptr<TJourneySite> site;
};

// The engines a journey is walked on, and the names its runs take from them.
inline auto ShopEngines() {
    return ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL);
}
inline std::string ShopEngineName(const ::testing::TestParamInfo<TSqlEngine>& info) {
    return info.param == TSqlEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
}
