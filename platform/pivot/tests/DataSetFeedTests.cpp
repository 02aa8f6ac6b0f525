// Feeding the pivot from a client dataset: every record, the dataset left where it was, and an
// unknown source name refused with the dataset's own error.

#include "pivot/PivotCube.h"
#include "pivot/PivotDataSetFeed.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>

#include <gtest/gtest.h>

namespace {

// Kinds alternate a, b and quantities run from 0 to 6, so a holds 0, 2, 4, 6 and b holds 1, 3, 5.
std::unique_ptr<TClientDataSet> Orders() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("KIND"), TFieldType::ftString, 10);
    ds->FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
    ds->CreateDataSet();
    for (int i = 0; i < 7; ++i)
        ds->AppendRecord({Variant(i % 2 ? QStringLiteral("b") : QStringLiteral("a")), Variant(i)});
    return ds;
}

TEST(PivotDataSetFeed, FeedsEveryRecordAndKeepsThePosition) {
    auto ds = Orders();
    // A record in the middle, so that a feed ending at the first or last record would be noticed.
    ds->SetRecNo(5);
    TPivotCube cube;
    cube.AddField(QStringLiteral("KIND"), QStringLiteral("Вид"), TPivotOrientation::Row);
    // Lower case on purpose: the dataset's field is QTY, and the name must be found regardless of
    // case.
    cube.AddField(QStringLiteral("qty"), QStringLiteral("Кол-во"), TPivotOrientation::Data);
    FeedPivotFromDataSet(cube, *ds);
    EXPECT_EQ(cube.RecordCount(), 7);
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_FALSE(ds->ControlsDisabled());
    // Without a column field there is a single column, so each row holds the whole sum of its
    // kind: 12 for a, 9 for b.
    EXPECT_EQ(cube.DataValue(0, 0).ToInt(), 0 + 2 + 4 + 6);
    EXPECT_EQ(cube.DataValue(1, 0).ToInt(), 1 + 3 + 5);
    FeedPivotFromDataSet(cube, *ds); // again: not doubled
    EXPECT_EQ(cube.DataValue(1, 0).ToInt(), 9);
}

TEST(PivotDataSetFeed, AnUnknownFieldRaisesTheDataSetsError) {
    auto ds = Orders();
    ds->SetRecNo(3);
    TPivotCube cube;
    cube.AddField(QStringLiteral("NOPE"), QString(), TPivotOrientation::Row);
    // The failure must also leave the record position and the enabled controls as they were, which
    // the next two lines check.
    EXPECT_THROW(FeedPivotFromDataSet(cube, *ds), EDatabaseError);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(ds->ControlsDisabled());
}

} // namespace
