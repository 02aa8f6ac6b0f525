#pragma once
// A table of changes the engine refuses, each with the Russian text the user must read: the
// record and the field named, never the engine's own words.

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlError.h>
#include <sqldb/SqlErrorText.h>
#include <sqldb/SqlStatement.h>

#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <vector>

struct RefusedChange {
    const char* Sql;
    std::vector<std::pair<const char*, Variant>> Values;
    const char* Expected;
};

// Runs each change; it must be refused (not as a lost connection) with its expected text.
inline void ExpectRefusedInRussian(TSqlConnection& c, std::span<const RefusedChange> changes) {
    for (const auto& change : changes) {
        TSqlStatement st(c, QString::fromUtf8(change.Sql));
        TParams params;
        for (const auto& [name, value] : change.Values) {
            st.SetParam(QString::fromUtf8(name), value);
            params.CreateParam(TFieldType::ftUnknown, QString::fromUtf8(name), TParamType::ptInput)
                ->SetValue(value);
        }
        try {
            st.Execute();
            ADD_FAILURE() << change.Sql << ": taken";
        } catch (const ESqlError& e) {
            EXPECT_FALSE(e.Outage()) << change.Sql;
            EXPECT_EQ(SqlChangeErrorText(e, params), QString::fromUtf8(change.Expected))
                << e.Message().toStdString();
        }
    }
}
