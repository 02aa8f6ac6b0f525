#pragma once
// The ADO dataset on each engine, over a small table of people in departments.

#include "SqlSuite.h"

#include <sqldb/ADODataSet.h>

class AdoDataSetSuite : public SqlSuite {
protected:
    void SetUp() override;
    // A dataset on the test connection with this command, opened.
    std::unique_ptr<TADODataSet> Open(const QString& sql,
                                      TADOLockType lock = TADOLockType::ltBatchOptimistic);
    // The names of the table's rows in id order, as the database holds them.
    QStringList Names();
};
