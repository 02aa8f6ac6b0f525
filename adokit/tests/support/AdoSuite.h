#pragma once
// The ADO connection on each engine: a fresh database per test reached through a section of a
// dbconnect.ini written for the test.

#include <TestDatabase.h>
#include <adokit/QzADOConnection.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

// One call of the script progress event.
struct ProgressCall {
    QString script;
    int max, current;
    bool error;
};

class AdoSuite : public ::testing::TestWithParam<SqlEngineTraits> {
protected:
    void SetUp() override;
    const SqlEngineTraits& E() const { return GetParam(); }
    TQzADOConnection& Db() { return *m_connection; }
    // The value of the first column of the first row.
    Variant Scalar(const QString& sql);
    // Records every progress call; `cancelAfter` > 0 cancels at that call (the first is 0).
    std::vector<ProgressCall>& Record(int cancelAfter = -1);

private:
    std::unique_ptr<TestDatabase> m_database;
    QTemporaryDir m_dir;
    std::shared_ptr<TQzADOConnection> m_connection;
    std::vector<ProgressCall> m_calls;
};

std::string EngineName(const ::testing::TestParamInfo<SqlEngineTraits>& info);
