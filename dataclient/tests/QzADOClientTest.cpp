// The ADO client dataset on rows of its own (no server): the bookkeeping of its changes, the
// statements its templates give, and clones that share its rows and its account of changes.

#include "dataclient/QzADOClient.h"

#include <dataset/DataSource.h>

#include <gtest/gtest.h>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A dataset of three persons that asks no server.
std::unique_ptr<TQzADOClientDataSet> Persons() {
    auto ds = std::make_unique<TQzADOClientDataSet>();
    ds->SetAppServerMode(false);
    ds->FieldDefs().Add(U("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(U("NAME"), TFieldType::ftString, 40);
    ds->CreateDataSet();
    ds->AppendRecord({Variant(1), Variant(U("Иванов"))});
    ds->AppendRecord({Variant(2), Variant(U("О'Нил"))});
    ds->AppendRecord({Variant(3), Variant(U("Сидоров"))});
    ds->UpdateBatch();
    ds->CancelUpdates();
    ds->First();
    return ds;
}

TEST(ADOClientDataSet, ParameterReferencesAreReplacedBeforeFieldMacros) {
    auto ds = Persons();
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(2)));
    const struct {
        const char* name;
        QStringList lines;
        bool withClient;
        QStringList expected;
    } cases[] = {
        {"a parameter and a field",
         {U("update T set NAME = :NAME"), U("where C = @Client")},
         true,
         {U("update T set NAME = 'О''Нил'"), U("where C = 42")}},
        {"a name no parameter has stays",
         {U("where A = @Other and C = @Client_")},
         true,
         {U("where A = @Other and C = @Client_")}},
        {"without parameters nothing is replaced", {U("where C = @Client")}, false, {U("where C = @Client")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds->Params().Clear();
        if (c.withClient)
            ds->Params()
                .CreateParam(TFieldType::ftInteger, U("Client"), TParamType::ptInput)
                ->SetValue(Variant(42));
        TStringList source(c.lines), dest;
        ds->ParseSQL(source, &dest);
        EXPECT_EQ(dest.ToStringList(), c.expected);
        EXPECT_EQ(ds->SQLScript().Count(), 0);
    }
}

TEST(ADOClientDataSet, ChangesAreCountedByKindAndACancelTakesItsOneBack) {
    auto ds = Persons();
    ds->Insert();
    EXPECT_EQ(ds->InsertCount(), 1);
    EXPECT_EQ(ds->ChangeKind(), TADOChangeKind::ckInsert);
    ds->Cancel();
    EXPECT_EQ(ds->InsertCount(), 0);
    ds->Edit();
    ds->Cancel();
    ds->Cancel(); // nothing in progress: the counts stay
    EXPECT_EQ(ds->GetChangeCount(), 0);

    ds->Edit();
    ds->FieldByName(U("NAME"))->SetAsString(U("Петров"));
    ds->Post();
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->EditCount(), 1);
    EXPECT_EQ(ds->DeleteCount(), 1);
    EXPECT_EQ(ds->GetChangeCount(), 2);
    EXPECT_EQ(ds->UpdateKinds(), UpdateKindBit(TUpdateKind::ukModify) | UpdateKindBit(TUpdateKind::ukDelete));
    EXPECT_EQ(ds->ChangeKind(), TADOChangeKind::ckNone);

    ds->CancelUpdates();
    EXPECT_EQ(ds->GetChangeCount(), 0);
    EXPECT_EQ(ds->Recordset()->PendingCount(), 0);
    EXPECT_EQ(ds->RecordCount(), 3);
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(1)));
    EXPECT_EQ(ds->FieldByName(U("NAME"))->AsString(), U("Иванов"));
}

TEST(ADOClientDataSet, SystemFieldsAreKnownByNameIgnoringCase) {
    TQzADOClientDataSet ds;
    ds.SysFields().SetIDFieldName(U("ID"));
    ds.SysFields().SetUIDFieldName(U("Owner"));
    TQzADOClientDataSet copy;
    copy.SetSysFields(ds.SysFields());
    auto persons = Persons();
    EXPECT_TRUE(copy.IsSysField(persons->FieldByName(U("id"))));
    EXPECT_FALSE(copy.IsSysField(persons->FieldByName(U("NAME"))));
    EXPECT_FALSE(copy.IsSysField(nullptr));
    EXPECT_EQ(copy.IDFieldName(), U("ID"));
}

// A clone shows the source's rows: what either changes the other sees, both keep the same
// count of changes, and a cancel or an apply of either settles them for both.
TEST(ADOClientDataSet, ClonesShareRowsAndTheirAccountOfChanges) {
    auto source = Persons();
    TQzADOClientDataSet clone;
    clone.CloneCursor(*source, TADOLockType::ltUnspecified);
    EXPECT_FALSE(clone.AppServerMode());
    EXPECT_EQ(clone.CloneSource(), source.get());
    ASSERT_EQ(source->Clones(), std::vector<TQzADOClientDataSet*>{&clone});

    ASSERT_TRUE(clone.Locate(U("ID"), Variant(3)));
    clone.Edit();
    clone.FieldByName(U("NAME"))->SetAsString(U("Смирнов"));
    clone.Post();
    clone.First();
    clone.Delete();
    EXPECT_EQ(source->EditCount(), 1);
    EXPECT_EQ(source->DeleteCount(), 1);
    EXPECT_EQ(source->RecordCount(), 2);
    ASSERT_TRUE(source->Locate(U("ID"), Variant(3)));
    EXPECT_EQ(source->FieldByName(U("NAME"))->AsString(), U("Смирнов"));

    source->Edit();
    source->FieldByName(U("NAME"))->SetAsString(U("Смирнова"));
    source->Post();
    EXPECT_EQ(clone.EditCount(), 2);

    clone.CancelUpdates();
    EXPECT_EQ(source->GetChangeCount(), 0);
    EXPECT_EQ(clone.GetChangeCount(), 0);
    EXPECT_EQ(source->RecordCount(), 3);
    EXPECT_EQ(clone.RecordCount(), 3);

    // A clone applies through its source, once for both.
    clone.First();
    clone.Delete();
    clone.ApplyUpdates(0);
    EXPECT_EQ(source->GetChangeCount(), 0);
    EXPECT_EQ(clone.GetChangeCount(), 0);
    EXPECT_EQ(source->Recordset()->PendingCount(), 0);
    EXPECT_EQ(source->RecordCount(), 2);

    // A clone that goes is forgotten by its source.
    {
        TQzADOClientDataSet passing;
        passing.CloneCursor(*source, TADOLockType::ltUnspecified);
        EXPECT_EQ(source->Clones().size(), 2u);
    }
    EXPECT_EQ(source->Clones().size(), 1u);
}

// A clone that went leaves no work behind: a post in its source notifies its views as a post in a
// dataset that never had a clone (no resync of the whole view for a clone that is gone).
TEST(ADOClientDataSet, AFreedCloneLeavesThePostsOfItsSourceAsTheyWere) {
    const auto changesOfAPost = [](TQzADOClientDataSet& ds) {
        int changes = 0;
        TDataSource view(&ds);
        view.OnDataChange = [&changes](TDataSource&, TField* field) {
            if (!field) ++changes;
        };
        ds.Edit();
        ds.FieldByName(U("NAME"))->SetAsString(U("Смирнова"));
        ds.Post();
        return changes;
    };
    auto plain = Persons();
    const int alone = changesOfAPost(*plain);
    auto source = Persons();
    {
        TQzADOClientDataSet passing;
        passing.CloneCursor(*source, TADOLockType::ltUnspecified);
    }
    EXPECT_EQ(changesOfAPost(*source), alone);
}

// Rows set aside while the dataset shows others keep their changes and their account: shown
// again they are as they were, and sent together with other rows set aside they make one packet
// of every pending row, each in its state.
TEST(ADOClientDataSet, RowsSetAsideKeepTheirChangesAndAreSentAsOnePacket) {
    auto ds = Persons();
    EXPECT_TRUE(ds->SetAsidePendingRows().Empty());
    EXPECT_TRUE(ds->Active());

    ASSERT_TRUE(ds->Locate(U("ID"), Variant(2)));
    ds->Edit();
    ds->FieldByName(U("NAME"))->SetAsString(U("Петров"));
    ds->Post();
    ds->AppendRecord({Variant(4), Variant(U("Новиков"))});
    ds->Append();
    ds->FieldByName(U("ID"))->SetValue(Variant(5));
    const TQzPendingRows first = ds->SetAsidePendingRows(); // the edit in progress posted first
    ASSERT_FALSE(first.Empty());
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(first.Inserts, 2);
    EXPECT_EQ(first.Edits, 1);

    // Other rows in the meantime, with a change of their own.
    ds->LoadRecordsetFromOleVariant(Variant::FromBytes(Persons()->Recordset()->Save(TPersistFormat::pfADTG)));
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(3)));
    ds->Delete();
    const TQzPendingRows second = ds->SetAsidePendingRows();
    ASSERT_FALSE(second.Empty());
    ds->LoadRecordsetFromOleVariant(Variant::FromBytes(Persons()->Recordset()->Save(TPersistFormat::pfADTG)));
    ds->AppendRecord({Variant(6), Variant(U("Шестов"))});

    const QByteArray packet = ds->ChangePacketWith({&first, &second});
    const std::shared_ptr<TADORecordset> sent = TADORecordset::Unmarshal(packet);
    QStringList rows;
    for (int i = 0; i < sent->RowCount(); ++i)
        rows << sent->RowValues(i)[0].ToString() + u':' + QString::number(int(sent->RowStatus(i)));
    const auto state = [](TUpdateStatus status) { return QString::number(int(status)); };
    EXPECT_EQ(
        rows,
        (QStringList{U("6:") + state(TUpdateStatus::usInserted), U("2:") + state(TUpdateStatus::usModified),
                     U("4:") + state(TUpdateStatus::usInserted), U("5:") + state(TUpdateStatus::usInserted),
                     U("3:") + state(TUpdateStatus::usDeleted)}));
    EXPECT_EQ(sent->RowOriginal(1)[1].ToString(), U("О'Нил"));
    EXPECT_EQ(ds->ChangePacketWith({}), ds->ChangePacket());

    // Shown again, the first rows are as they were set aside, with their account.
    ds->ShowPendingRows(first);
    EXPECT_EQ(ds->InsertCount(), 2);
    EXPECT_EQ(ds->EditCount(), 1);
    EXPECT_EQ(ds->RecordCount(), 5);
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(2)));
    EXPECT_EQ(ds->FieldByName(U("NAME"))->AsString(), U("Петров"));

    // A new row deleted is no longer held; a deleted row of the source still is.
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(5)));
    const TBookmark fresh = ds->Bookmark();
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(1)));
    const TBookmark old = ds->Bookmark();
    EXPECT_TRUE(ds->HoldsRow(fresh));
    ds->Delete();
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(5)));
    ds->Delete();
    EXPECT_FALSE(ds->HoldsRow(fresh));
    EXPECT_TRUE(ds->HoldsRow(old));
    EXPECT_FALSE(ds->HoldsRow(TBookmark()));
}

} // namespace
