// Applying changes through an application server and settling the rows it refuses.

#include "dataset/ClientDataSet.h"
#include "dataset/DBErrors.h"
#include "support/DataSetFixture.h"

#include <gtest/gtest.h>

namespace {

// Runs a client dataset against a fake application server and checks what the dataset holds after
// its changes are sent and some are refused. The fixture posts a change to each of two records,
// and the server refuses the one with ID 1. ApplyUpdates sends the pending rows, a refusal reaches
// OnReconcileError, and the action set there decides what becomes of the row. Later tests turn to
// fetching in packets, parameters and execution, and opening with no source of data.
struct Fixture {
    std::unique_ptr<TClientDataSet> ds = MakeTable();
    std::shared_ptr<TFakeAppServer> server = std::make_shared<TFakeAppServer>();

    Fixture() {
        ds->SetAppServer(server);
        ds->SetProviderName(QStringLiteral("pvdTest"));
        // The server refuses changes of the record with ID 1; it now holds NAME "Сервер".
        server->Refuse = [](const TPacketRow& r) { return r.OldValues()[0].ToInt() == 1; };
        // CurAssigned tells which of the 14 column values the server reported. Only index 1, NAME,
        // is set, so PRICE must read as Empty in the handler.
        server->Describe = [](const TPacketRow&, TRowError& e) {
            e.CurValues.assign(14, Variant());
            e.CurAssigned.assign(14, false);
            e.CurValues[1] = Variant(QStringLiteral("Сервер"));
            e.CurAssigned[1] = true;
        };
        // Both edits are posted but not applied, so a test starts with two pending changes, to
        // records 1 and 2.
        ds->First();
        ds->Edit();
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Клиент"));
        ds->Post();
        ds->Next();
        ds->Edit();
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Принято"));
        ds->Post();
    }

    // Leaves the cursor on the record found. Tests depend on this when they read UpdateStatus or
    // OldValue right after the call.
    QString NameOf(int id) {
        ds->Locate(QStringLiteral("ID"), Variant(id));
        return ds->FieldByName(QStringLiteral("NAME"))->AsString();
    }
};

TEST(Reconcile, HandlerSeesOldNewAndServerValues) {
    Fixture f;
    int calls = 0;
    f.ds->OnReconcileError = [&](TCustomClientDataSet& d, EReconcileError& e, TUpdateKind kind,
                                 TReconcileAction& action) {
        ++calls;
        EXPECT_EQ(kind, TUpdateKind::ukModify);
        EXPECT_EQ(e.Message(), QStringLiteral("Запись изменена другим пользователем"));
        // The action arrives preset to raSkip, so a handler that sets nothing, like this one,
        // leaves the row pending.
        EXPECT_EQ(action, TReconcileAction::raSkip);
        TField* name = d.FieldByName(QStringLiteral("NAME"));
        EXPECT_EQ(name->OldValue().ToString(), QStringLiteral("Иванов"));
        EXPECT_EQ(name->NewValue().ToString(), QStringLiteral("Клиент"));
        EXPECT_EQ(name->CurValue().ToString(), QStringLiteral("Сервер"));
        TField* price = d.FieldByName(QStringLiteral("PRICE"));
        EXPECT_TRUE(price->NewValue().IsEmpty()); // unchanged in this row
        EXPECT_TRUE(price->CurValue().IsEmpty()); // not known
    };
    // -1 sets no limit on errors, so the accepted row is still committed. The result is the number
    // of refused rows.
    EXPECT_EQ(f.ds->ApplyUpdates(-1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.server->LastDelta.Data.Rows.size(), 2u);
    // The accepted row is merged, the skipped one stays pending.
    EXPECT_EQ(f.ds->ChangeCount(), 1);
    EXPECT_EQ(f.NameOf(1), QStringLiteral("Клиент"));
    EXPECT_EQ(f.ds->UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(f.NameOf(2), QStringLiteral("Принято"));
    EXPECT_EQ(f.ds->UpdateStatus(), TUpdateStatus::usUnmodified);
}

TEST(Reconcile, ActionsSettleTheRow) {
    struct Case {
        TReconcileAction action;
        QString name;         // NAME of record 1 afterwards
        QString oldName;      // its value before pending changes afterwards
        TUpdateStatus status; // its status afterwards
    };
    // raMerge keeps the user's value but replaces the old one with the server's, while raCorrect
    // changes the new value and keeps the old one. Where the two end up equal, as for raCancel and
    // raRefresh, the row is usUnmodified.
    const Case cases[] = {
        {TReconcileAction::raSkip, QStringLiteral("Клиент"), QStringLiteral("Иванов"),
         TUpdateStatus::usModified},
        {TReconcileAction::raCancel, QStringLiteral("Иванов"), QStringLiteral("Иванов"),
         TUpdateStatus::usUnmodified},
        {TReconcileAction::raRefresh, QStringLiteral("Сервер"), QStringLiteral("Сервер"),
         TUpdateStatus::usUnmodified},
        {TReconcileAction::raMerge, QStringLiteral("Клиент"), QStringLiteral("Сервер"),
         TUpdateStatus::usModified},
        {TReconcileAction::raCorrect, QStringLiteral("Исправлено"), QStringLiteral("Иванов"),
         TUpdateStatus::usModified},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ds->OnReconcileError = [&](TCustomClientDataSet& d, EReconcileError&, TUpdateKind,
                                     TReconcileAction& action) {
            if (c.action == TReconcileAction::raCorrect)
                d.FieldByName(QStringLiteral("NAME"))->SetNewValue(Variant(QStringLiteral("Исправлено")));
            action = c.action;
        };
        f.ds->ApplyUpdates(-1);
        EXPECT_EQ(f.NameOf(1), c.name) << int(c.action);
        EXPECT_EQ(f.ds->FieldByName(QStringLiteral("NAME"))->OldValue().ToString(), c.oldName)
            << int(c.action);
        EXPECT_EQ(f.ds->UpdateStatus(), c.status) << int(c.action);
        // Record 2 was accepted, so the action chosen for record 1 must not affect it. This call
        // moves the cursor and so comes after the checks on record 1.
        EXPECT_EQ(f.NameOf(2), QStringLiteral("Принято"));
    }
}

TEST(Reconcile, MergedServerValuesBecomeTheOldValuesOfTheNextApply) {
    Fixture f;
    f.ds->OnReconcileError = [](TCustomClientDataSet&, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        a = TReconcileAction::raMerge;
    };
    f.ds->ApplyUpdates(-1);
    f.server->Refuse = nullptr;
    EXPECT_EQ(f.ds->ApplyUpdates(-1), 0);
    // One row, not two: record 2 was already merged by the first apply.
    ASSERT_EQ(f.server->LastDelta.Data.Rows.size(), 1u);
    EXPECT_EQ(f.server->LastDelta.Data.Rows[0].OldValues()[1].ToString(), QStringLiteral("Сервер"));
    EXPECT_EQ(f.ds->ChangeCount(), 0);
}

TEST(Reconcile, AbortStopsAndARolledBackApplyKeepsEverything) {
    Fixture f;
    f.server->Refuse = [](const TPacketRow&) { return true; };
    int calls = 0;
    f.ds->OnReconcileError = [&](TCustomClientDataSet&, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        ++calls;
        a = TReconcileAction::raAbort;
    };
    // Both rows are refused and counted, though the abort ends the handler calls after the first.
    EXPECT_EQ(f.ds->ApplyUpdates(0), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.server->MaxErrorsSeen, 0);
    EXPECT_EQ(f.ds->ChangeCount(), 2);

    // Too many errors: the server committed nothing, so nothing is merged.
    Fixture g;
    g.server->Refuse = [](const TPacketRow& r) { return r.OldValues()[0].ToInt() == 1; };
    // One error is over the limit of 0, so record 2 stays pending too, although the server did not
    // refuse it. With -1 only one change would be left.
    EXPECT_EQ(g.ds->ApplyUpdates(0), 1);
    EXPECT_EQ(g.ds->ChangeCount(), 2);
}

TEST(Reconcile, WithoutChangesNoServerCall) {
    auto ds = MakeTable();
    auto server = std::make_shared<TFakeAppServer>();
    ds->SetAppServer(server);
    EXPECT_EQ(ds->ApplyUpdates(-1), 0);
    EXPECT_EQ(server->ApplyCalls, 0);
}

TEST(Remote, OpensFetchesOnDemandAndRefreshes) {
    auto server = std::make_shared<TFakeAppServer>();
    server->Table = MakeTable()->DataPacket();
    TClientDataSet ds;
    ds.SetAppServer(server);
    ds.SetProviderName(QStringLiteral("pvdTest"));
    ds.SetPacketRecords(2);
    int before = 0, after = 0;
    ds.BeforeGetRecords = [&](TDataSet&, Variant& owner) {
        ++before;
        owner = Variant(7);
    };
    ds.AfterGetRecords = [&](TDataSet&, Variant&) { ++after; };
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
    // The table has three records and a packet holds two, so moving to the last one has to fetch
    // the rest.
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Сидоров"));
    EXPECT_EQ(before, after);
    EXPECT_GE(before, 2);

    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("X"));
    ds.Post();
    // Refresh throws while a change is pending, so CancelUpdates has to come before the next one.
    EXPECT_THROW(ds.Refresh(), EDatabaseError);
    ds.CancelUpdates();
    // With no limit on the packet, all three records are there after Refresh without a move to the
    // end.
    ds.SetPacketRecords(-1);
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(Remote, ParametersAndExecute) {
    auto server = std::make_shared<TFakeAppServer>();
    TClientDataSet ds;
    ds.SetAppServer(server);
    ds.FetchParams();
    ASSERT_EQ(ds.Params().Count(), 1);
    EXPECT_EQ(ds.Params()[0]->AsInteger(), 10);
    ds.Params().Clear();
    ds.Params()
        .CreateParam(TFieldType::ftInteger, QStringLiteral("A"), TParamType::ptInput)
        ->SetAsInteger(21);
    ds.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("RESULT"), TParamType::ptOutput);
    // RESULT was created without a value, so the 42 checked below, twice the 21 given as A, must
    // come back from this call.
    ds.Execute();
    EXPECT_EQ(ds.Params().ParamByName(QStringLiteral("RESULT"))->AsInteger(), 42);
}

TEST(Remote, OpeningWithoutDataOrProviderIsAnError) {
    TClientDataSet ds;
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

} // namespace
