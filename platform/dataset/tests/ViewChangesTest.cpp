// What views learn of a dataset's records: the record of view changes that lets a grid follow
// edits, inserts and deletes one record at a time, reading a record at a position without a
// cursor, a data link whose source switches to another open dataset, and the words of a field
// that refuses typed text.

#include "dataset/ClientDataSet.h"
#include "dataset/DBErrors.h"
#include "dataset/DataSource.h"
#include "support/DataSetFixture.h"

#include <gtest/gtest.h>

namespace {

using TChange = TDataSet::TViewChange;

// Builds an open dataset whose records are 1/"n1", 2/"n2" and so on up to `count`, each added by
// AddRow, so a position p holds ID p + 1.
std::unique_ptr<TClientDataSet> Numbers(int count) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 10);
    ds->CreateDataSet();
    for (int i = 1; i <= count; ++i)
        AddRow(*ds, i, QStringLiteral("n%1").arg(i));
    // Merged and rewound last: the appends leave the cursor at the end, while the tests count
    // their moves from the first record.
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

// Reduces each change to a (kind, position) pair so that a whole history compares with one
// EXPECT_EQ. The version must still be within the log; if it is not, the inner EXPECT_TRUE fails
// but the caller goes on with whatever was filled in.
std::vector<std::pair<TChange::TKind, int>> ChangesSince(const TDataSet& ds, std::uint64_t version) {
    std::vector<TChange> changes;
    EXPECT_TRUE(ds.ViewChangesSince(version, changes));
    std::vector<std::pair<TChange::TKind, int>> result;
    for (const TChange& c : changes)
        result.emplace_back(c.Kind, c.Position);
    return result;
}

TEST(ViewChanges, EachChangeOfTheRecordsIsKeptWithItsPosition) {
    auto ds = Numbers(5);
    // Taken after Numbers has finished, so the appends of the setup are not among the changes
    // compared below.
    std::uint64_t version = ds->ViewVersion();

    ds->SetRecNo(3);
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("три"));
    ds->Post();
    // A posted edit is told as a removal and an insertion at the same place. SetRecNo counts from
    // 1 and positions from 0, so record 3 is position 2.
    EXPECT_EQ(ChangesSince(*ds, version), (std::vector<std::pair<TChange::TKind, int>>{
                                              {TChange::vcRemoved, 2}, {TChange::vcInserted, 2}}));

    version = ds->ViewVersion();
    ds->Next();
    EXPECT_EQ(ds->ViewVersion(), version) << "a move of the cursor changes no record";
    // Next has moved to record 4, position 3. The new record takes that place, and until Post it
    // shows only as PendingInsertPosition, which is -1 when nothing is pending.
    ds->Insert();
    EXPECT_EQ(ds->PendingInsertPosition(), 3);
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(ds->PendingInsertPosition(), -1);
    // The cursor is still on the record just posted, so the delete is logged at position 3 too and
    // five records remain.
    ds->Delete();
    EXPECT_EQ(ChangesSince(*ds, version), (std::vector<std::pair<TChange::TKind, int>>{
                                              {TChange::vcInserted, 3}, {TChange::vcRemoved, 3}}));
    // With five records the appended one would stand at position 5, one past the last. Cancel then
    // drops it.
    ds->Append();
    EXPECT_EQ(ds->PendingInsertPosition(), 5);
    ds->Cancel();

    version = ds->ViewVersion();
    ds->SetFilter(QStringLiteral("ID > 2"));
    ds->SetFiltered(true);
    const auto filtered = ChangesSince(*ds, version);
    // Fatal on purpose: back() on an empty vector is undefined. Only the last change is compared,
    // so the filter calls may log others before the reset.
    ASSERT_FALSE(filtered.empty());
    EXPECT_EQ(filtered.back().first, TChange::vcReset);

    // A view too far behind reads everything again.
    version = ds->ViewVersion();
    // Each pass logs two changes, a removal and an insertion, so this many posts overrun the
    // capacity and the old version can't be answered. Three versions back is still held and gives
    // exactly three changes.
    for (int i = 0; i < TDataSet::ViewLogCapacity; ++i) {
        ds->Edit();
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::number(i));
        ds->Post();
    }
    std::vector<TChange> changes;
    EXPECT_FALSE(ds->ViewChangesSince(version, changes));
    EXPECT_TRUE(ds->ViewChangesSince(ds->ViewVersion() - 3, changes));
    EXPECT_EQ(changes.size(), 3u);
}

TEST(ViewChanges, ARecordIsReadAtItsPositionAsStoredOrAsEdited) {
    auto ds = Numbers(3);
    const TField* name = ds->FieldByName(QStringLiteral("NAME"));
    EXPECT_EQ(ds->FieldValueAt(2, name).ToString(), QStringLiteral("n3"));
    ds->SetRecNo(2);
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("два"));
    // At the position being edited the value comes from the unposted edit, at other positions from
    // the stored record; Cancel brings "n2" back.
    EXPECT_EQ(ds->FieldValueAt(1, name).ToString(), QStringLiteral("два"));
    EXPECT_EQ(ds->FieldValueAt(0, name).ToString(), QStringLiteral("n1"));
    ds->Cancel();
    EXPECT_EQ(ds->FieldValueAt(1, name).ToString(), QStringLiteral("n2"));
    ds->SetRecNo(1);
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->Clear();
    ds->Post();
    EXPECT_TRUE(ds->FieldValueAt(0, name).IsNull());
}

TEST(ViewChanges, ALinkWhoseSourceSwitchesToAnotherOpenDataSetIsActivatedAgain) {
    auto first = Numbers(2);
    auto second = Numbers(3);
    // Declaration order matters: locals are destroyed in reverse, so the link goes before the
    // source and the source before both datasets.
    TDataSource source(first.get());
    struct Link : TDataLink {
        int activations = 0;
        void ActiveChanged() override { ++activations; }
    } link;
    link.SetDataSource(&source);
    // Attaching to a source whose dataset is already open counts as one activation. Switching to
    // another open dataset adds one, and setting the same dataset again adds none.
    EXPECT_EQ(link.activations, 1);
    source.SetDataSet(second.get());
    EXPECT_EQ(link.activations, 2);
    EXPECT_EQ(link.DataSet(), second.get());
    source.SetDataSet(second.get());
    EXPECT_EQ(link.activations, 2);
}

TEST(ViewChanges, TypedTextAFieldRefusesIsToldInTheUsersWords) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    ds->FieldDefs().Add(QStringLiteral("DAY"), TFieldType::ftDate);
    ds->FieldDefs().Add(QStringLiteral("AT"), TFieldType::ftDateTime);
    ds->CreateDataSet();
    // SetText needs a record being edited. This append is never posted, and it also serves the
    // accepted value at the end.
    ds->Append();
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {{"PRICE", "abc", "'abc' не является числом"},
                 {"DAY", "31.02.2024", "'31.02.2024' не является датой"},
                 {"AT", "x", "'x' не является датой и временем"}};
    // Each text must throw: ADD_FAILURE is reached only when SetText accepts it. 31.02.2024 has
    // the form of a date but names a day that does not exist.
    for (const auto& c : cases) {
        try {
            ds->FieldByName(QString::fromUtf8(c.field))->SetText(QString::fromUtf8(c.text));
            ADD_FAILURE() << c.field;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
    // The comma is read as the decimal separator, and the earlier refusal of "abc" does not keep
    // the field from taking a good value.
    ds->FieldByName(QStringLiteral("PRICE"))->SetText(QStringLiteral("12,5"));
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.5);
}

} // namespace
