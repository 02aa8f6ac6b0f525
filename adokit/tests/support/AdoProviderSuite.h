#pragma once
// The ADO provider on each engine, over a small table of documents with row weights.

#include "AdoSuite.h"

#include <QStringList>

class AdoProviderSuite : public AdoSuite {
protected:
    void SetUp() override;
    // "id:name" of every row, in id order, as the database holds them.
    QStringList Rows();
};
