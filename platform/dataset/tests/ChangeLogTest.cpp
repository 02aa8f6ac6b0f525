// The change log of a client dataset and the delta a resolver receives.

#include "dataset/ClientDataSet.h"
#include "dataset/DBErrors.h"
#include "dataset/DataSource.h"
#include "support/DataSetFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Searches the packet's rows for the id and returns a pointer into the packet, so the packet must
// outlive it; nullptr when the id is not there.
const TPacketRow* RowWithId(const TDataPacket& p, std::uint32_t id) {
    for (const TPacketRow& r : p.Data.Rows)
        if (r.RowId == id) return &r;
    return nullptr;
}

// Takes the first four bytes of the bookmark as the row id, the same number a packet row carries
// in RowId. The dataset must be on a record, or there are no bytes to copy.
std::uint32_t CurrentId(TClientDataSet& ds) {
    std::uint32_t id = 0;
    const TBookmark b = ds.Bookmark();
    std::memcpy(&id, b.constData(), 4);
    return id;
}

TEST(ChangeLog, DeltaCarriesKindKeyOldAndNewValuesAndMask) {
    auto ds = MakeTable();
    ds->First();
    const std::uint32_t modifiedId = CurrentId(*ds);
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Иванова"));
    ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(6);
    ds->Post();
    ds->Edit();
    ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(5); // back to the original value
    ds->Post();
    ds->Next();
    const std::uint32_t deletedId = CurrentId(*ds);
    ds->Delete();
    AddRow(*ds, 4, QStringLiteral("Новый"));
    // AddRow leaves the cursor on the record it added, so this reads the new record's id.
    const std::uint32_t insertedId = CurrentId(*ds);

    // The log counts steps: two posts of one record, a delete and an insert make 4. The delta has
    // one row per record, so the two posts fold into one and 3 rows remain.
    EXPECT_EQ(ds->ChangeCount(), 4);
    const TDataPacket delta = TDataPacket::FromVariant(ds->Delta());
    EXPECT_EQ(delta.Kind, TPacketKind::pkDelta);
    ASSERT_EQ(delta.Data.Rows.size(), 3u);
    EXPECT_TRUE(delta.Metadata->Fields[0].IsKey());
    EXPECT_FALSE(delta.Metadata->Fields[1].IsKey());

    const TPacketRow* m = RowWithId(delta, modifiedId);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kind(), TUpdateKind::ukModify);
    // The old value is the one from before the first edit.
    EXPECT_EQ(m->OldValues()[1].ToString(), QStringLiteral("Иванов"));
    EXPECT_EQ(m->Values[1].ToString(), QStringLiteral("Иванова"));
    // The mask compares with the original values and not with the previous post: QTY went 5, 6, 5
    // and its bit stays false.
    std::vector<bool> mask(delta.Metadata->Fields.size(), false);
    mask[1] = true; // only NAME changed: QTY went back to what the server holds
    EXPECT_EQ(m->Changed, mask);

    const TPacketRow* d = RowWithId(delta, deletedId);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Kind(), TUpdateKind::ukDelete);
    // A deleted row still gives its old values, so the key that identifies it, ID 2, can be read.
    EXPECT_EQ(d->OldValues()[0].ToInt(), 2);

    const TPacketRow* i = RowWithId(delta, insertedId);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->Kind(), TUpdateKind::ukInsert);
    EXPECT_EQ(i->Values[1].ToString(), QStringLiteral("Новый"));
    // AddRow was given only an ID and a name, so the next column stays Null.
    EXPECT_TRUE(i->Values[2].IsNull());
}

TEST(ChangeLog, UpdateStatusAndStatusFilter) {
    auto ds = MakeTable();
    EXPECT_EQ(ds->UpdateStatus(), TUpdateStatus::usUnmodified);
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("X"));
    ds->Post();
    EXPECT_EQ(ds->UpdateStatus(), TUpdateStatus::usModified);
    ds->Last();
    ds->Delete();
    // The default filter hides deleted records, so 3 become 2; the deleted one can be reached only
    // with usfDeleted in the filter.
    EXPECT_EQ(ds->RecordCount(), 2);
    ds->SetStatusFilter(usfDeleted);
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->UpdateStatus(), TUpdateStatus::usDeleted);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Сидоров"));
}

// The stored order without a master range (a read's usual view) chooses the records by their
// status alone, without looking at the rows of a store nobody has changed; an index, a filter or
// a master range choose among the same records. The rows are changed by edits, or read so from a
// packet that carries the changes.
TEST(ChangeLog, StatusFilterChoosesTheSameRecordsInEveryView) {
    auto edited = MakeTable(); // Иванов, Петров, Сидоров, unmodified
    edited->First();
    edited->Edit();
    edited->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Ильин")); // modified
    edited->Post();
    edited->Last();
    edited->Delete();                         // Сидоров deleted
    AddRow(*edited, 4, QStringLiteral("Ан")); // inserted
    AddRow(*edited, 5, QStringLiteral("Ушедший"));
    // The cursor is on the record just added, so this deletes ID 5 before it was ever merged.
    edited->Delete(); // inserted and deleted: in no view
    TClientDataSet read;
    // The packet carries each row's state, so the reloaded dataset must answer the status filters
    // as the edited one does.
    read.SetData(edited->Data());
    auto merged = MakeTable();
    merged->First();
    merged->Delete();
    merged->MergeChangeLog(); // unmodified again

    TClientDataSet master;
    master.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    master.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    master.CreateDataSet();
    // The only master record has ID 4, which is the inserted "Ан" in the edited dataset and
    // matches no record in the merged one.
    AddRow(master, 4, QString());
    TDataSource source;
    source.SetDataSet(&master);

    const struct {
        TClientDataSet* ds;
        TUpdateStatusSet filter;
        const char* stored; // in the stored order
    } cases[] = {
        {edited.get(), DefaultStatusFilter, "Ильин,Петров,Ан"},
        {edited.get(), usfUnmodified, "Петров"},
        {edited.get(), usfModified, "Ильин"},
        {edited.get(), usfInserted, "Ан"},
        {edited.get(), usfDeleted, "Сидоров"},
        {edited.get(), usfUnmodified | usfDeleted, "Петров,Сидоров"},
        {edited.get(), TUpdateStatusSet(0), ""},
        {&read, DefaultStatusFilter, "Ильин,Петров,Ан"},
        {&read, usfUnmodified, "Петров"},
        {&read, usfDeleted, "Сидоров"},
        {merged.get(), DefaultStatusFilter, "Петров,Сидоров"},
        {merged.get(), usfUnmodified, "Петров,Сидоров"},
        {merged.get(), usfModified | usfInserted | usfDeleted, ""},
    };
    // Each case passes through the plain view, an index, a filter and a master range. Every
    // setting is taken back before the next one, as the cases share their datasets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TClientDataSet& ds = *c.ds;
        ds.SetStatusFilter(c.filter);
        const QStringList stored = QString::fromUtf8(c.stored).split(QLatin1Char(','), Qt::SkipEmptyParts);
        EXPECT_EQ(Names(ds), stored);

        ds.SetIndexFieldNames(QStringLiteral("NAME"));
        // The expected order comes from comparing QStrings by code unit. It agrees with the index
        // here because the names all begin with a Cyrillic capital.
        QStringList sorted = stored;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Names(ds), sorted);
        ds.SetIndexFieldNames(QString());

        ds.SetFilter(QStringLiteral("ID > 1"));
        ds.SetFiltered(true);
        QStringList filtered = stored;
        // "Ильин" is the record with ID 1, the only one that "ID > 1" drops.
        filtered.removeAll(QStringLiteral("Ильин"));
        EXPECT_EQ(Names(ds), filtered);
        ds.SetFiltered(false);

        ds.SetMasterFields(QStringLiteral("ID"));
        ds.SetMasterSource(&source);
        // The range keeps ID 4 alone, so a name is expected only where the status filter lets "Ан"
        // through; usfUnmodified, for one, gives an empty list.
        EXPECT_EQ(Names(ds),
                  stored.contains(QStringLiteral("Ан")) ? QStringList{QStringLiteral("Ан")} : QStringList());
        ds.SetMasterSource(nullptr);
        ds.SetMasterFields(QString());
        // With the link gone the view must be the full one again, not the last range.
        EXPECT_EQ(Names(ds), stored);
    }
}

TEST(ChangeLog, UndoRevertMergeAndCancel) {
    auto ds = MakeTable();
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("A"));
    ds->Post();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("B"));
    ds->Post();
    AddRow(*ds, 9, QStringLiteral("C"));
    // Three steps are logged: the post of A, the post of B and the insert of C.
    EXPECT_EQ(ds->ChangeCount(), 3);

    // Undo goes one step back and follows the change.
    ds->Last();
    ASSERT_TRUE(ds->UndoLastChange(true));
    // The last step was the insert, so undoing it removes the record and 4 become 3.
    EXPECT_EQ(ds->RecordCount(), 3);
    ASSERT_TRUE(ds->UndoLastChange(true));
    // The second undo takes B back to A. The cursor is not left where it was but moves to the
    // record concerned, number 1.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("A"));
    EXPECT_EQ(ds->RecNo(), 1);

    // Revert drops every change of the record at once.
    EXPECT_TRUE(ds->RevertRecord());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Иванов"));
    EXPECT_EQ(ds->ChangeCount(), 0);
    // With nothing pending, both calls report false and do not throw.
    EXPECT_FALSE(ds->RevertRecord());
    EXPECT_FALSE(ds->UndoLastChange(true));

    // An inserted record reverts to nothing; a deleted one comes back.
    AddRow(*ds, 9, QStringLiteral("C"));
    EXPECT_TRUE(ds->RevertRecord());
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->First();
    ds->Delete();
    // A deleted record has to be made visible first, since RevertRecord works on the current
    // record.
    ds->SetStatusFilter(usfDeleted);
    EXPECT_TRUE(ds->RevertRecord());
    ds->SetStatusFilter(DefaultStatusFilter);
    EXPECT_EQ(ds->RecordCount(), 3);

    // Merge accepts, cancel drops.
    ds->First();
    ds->Delete();
    AddRow(*ds, 10, QStringLiteral("D"));
    ds->MergeChangeLog();
    EXPECT_EQ(ds->ChangeCount(), 0);
    // After a merge there is nothing to send, and Delta is Null and not a packet without rows.
    EXPECT_TRUE(ds->Delta().IsNull());
    EXPECT_EQ(Names(*ds),
              (QStringList{QStringLiteral("Петров"), QStringLiteral("Сидоров"), QStringLiteral("D")}));
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("E"));
    ds->Post();
    ds->Last();
    ds->Delete();
    ds->CancelUpdates();
    // Cancel goes back to the state of the last merge: E is undone and D returns, but the record
    // whose deletion was merged does not.
    EXPECT_EQ(Names(*ds),
              (QStringList{QStringLiteral("Петров"), QStringLiteral("Сидоров"), QStringLiteral("D")}));
}

TEST(ChangeLog, InsertedThenDeletedRecordLeavesNoDelta) {
    auto ds = MakeTable();
    AddRow(*ds, 4, QStringLiteral("X"));
    ds->Delete();
    // Both steps stay in the log although they cancel out in the delta; that is what lets the undo
    // below bring the record back.
    EXPECT_EQ(ds->ChangeCount(), 2);
    EXPECT_TRUE(TDataPacket::FromVariant(ds->Delta()).Data.Rows.empty());
    ASSERT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("X"));
}

TEST(ChangeLog, WithoutLoggingChangesAreFinal) {
    auto ds = MakeTable();
    ds->SetLogChanges(false);
    AddRow(*ds, 4, QStringLiteral("X"));
    ds->First();
    ds->Delete();
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(ds->RecordCount(), 3);
    // Three records plus one added less one deleted leave 3. The packet has no fourth row because
    // an unlogged delete removes the row instead of marking it.
    EXPECT_EQ(ds->DataPacket().Data.Rows.size(), 3u);
}

TEST(ChangeLog, CancelOfAnEditLeavesNoTrace) {
    auto ds = MakeTable();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("X"));
    ds->Cancel();
    ds->Insert();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(8);
    ds->Cancel();
    // Neither a cancelled edit nor a cancelled insert reaches the log, and the cursor is back on
    // the first record afterwards.
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Иванов"));
    // Posting an edit that changed nothing logs nothing.
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Иванов"));
    ds->Post();
    EXPECT_EQ(ds->ChangeCount(), 0);
}

} // namespace
