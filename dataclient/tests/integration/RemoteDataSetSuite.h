/*
 * Drives client datasets through a separate server process and checks the results mostly through a
 * second dataset opened afresh, so that the values compared come from the server and not from the
 * memory of the first. Changes collect in a dataset until ApplyUpdates sends them, and ChangeCount
 * tells how many are still waiting. SetUp prepares the database before the server starts and makes
 * the two brokers once the session is connected; TearDown releases them in front of the session.
 * The fixture also serves as the base of other suites.
 */
#pragma once
// The remote client dataset against the real ServerHost on a demo site of the test's own, reached
// over TLS with packet cipher and compression on, its shop database on the engine of the
// parameter: a round trip of edits, a row the server refuses, system-field stamping, and a
// cached copy that outlives the server. Included once by the SQLite and once by the PostgreSQL
// test program, which instantiate it for their engine.

#include "dataclient/LoginService.h"
#include "dataclient/QzClientDataSet.h"
#include "dataclient/QzDBClient.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"
#include "support/SiteSession.h"

#include <TestDatabase.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzRecErrHandler.h>
#include <sqldb/SqlConnection.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Used both for logging in and for making the site, so the two always agree.
const QString UserPassword = Q("продавец-1");
// The stamping test expects this user in the rows that the logged-in seller posts.
const TGUID DemoUser = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A03}");

struct RemoteDataSet : ::testing::TestWithParam<SqlEngineTraits>, TSiteSession {
    // Keep the business modules of the site open while the test runs.
    std::unique_ptr<TQzConnectionBroker> shop;
    std::unique_ptr<TQzConnectionBroker> stamps;

    // The order matters: the stamps table is created and the connection closed before the server
    // starts, and the brokers are given their modules only when there is a session to reach them
    // through.
    void SetUp() override {
        LogInAsSeller(UserPassword);
        if (GetParam().Engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        TSqlConnection sql(MakeSite(Q("admin-1"), UserPassword));
        sql.Open();
        // ID has room for a GUID in braces, 36 characters and 2 braces. UID26 and UID30 differ in
        // width on purpose: the stamping test relies on only the first fitting the user's short
        // form.
        sql.Execute(Q("create table stamps (ID varchar(38) primary key, NAME varchar(40) not null, "
                      "UID26 varchar(26), UID30 varchar(30), W integer)"));
        sql.Close();
        StartSite(Q("SHOP=libDemoShop.so\nSTAMPS=" VORNA_TEST_LIBS_DIR "/libstamps.so"), {Q("SHOP_DB=DEMO")});
        Connect();
        shop = std::make_unique<TQzConnectionBroker>();
        shop->SetBusinessModule(Q("SHOP"));
        stamps = std::make_unique<TQzConnectionBroker>();
        stamps->SetBusinessModule(Q("STAMPS"));
    }

    // The brokers go first, while the session they use is still there.
    void TearDown() override {
        shop.reset();
        stamps.reset();
        EndSession(HasFailure());
    }

    void Connect() { ConnectSession(); }

    // Returns a dataset owned by the caller. The broker is only pointed to; a dataset held by a
    // test is gone before TearDown resets the brokers. Pass false for open where properties must
    // be set before the first request.
    std::unique_ptr<TQzClientDataSet> Provider(const char* providerName, TQzConnectionBroker* broker,
                                               bool open = true) {
        auto ds = std::make_unique<TQzClientDataSet>();
        ds->SetName(Q("cds"));
        ds->SetRemoteServer(broker);
        ds->SetProviderName(Q(providerName));
        if (open) ds->Open();
        return ds;
    }

    static QString Text(TDataSet& ds, const char* field) { return ds.FieldByName(Q(field))->AsString(); }
};

TEST_P(RemoteDataSet, EditsInsertsAndDeletesReachTheDatabase) {
    // Without the packet cipher the round trip below would pass without testing what it is meant
    // to, so the test stops here.
    ASSERT_EQ(session.GetCipherDataPackets(), 1);
    auto customers = Provider("pvdCustomers", shop.get());
    ASSERT_EQ(customers->RecordCount(), 3);
    ASSERT_TRUE(customers->Locate(Q("ID"), Variant(2)));
    customers->Edit();
    customers->FieldByName(Q("CITY"))->SetAsString(Q("Череповец"));
    customers->Post();
    for (int id : {4, 5}) {
        customers->Append();
        customers->FieldByName(Q("ID"))->SetAsInteger(id);
        customers->FieldByName(Q("NAME"))->SetAsString(Q("Покупатель %1").arg(id));
        customers->FieldByName(Q("CITY"))->SetAsString(Q("Тверь"));
        customers->Post();
    }
    // The argument -1 sets no limit on errors, so every changed row is tried; the result is the
    // number of rows refused.
    EXPECT_EQ(customers->ApplyUpdates(-1), 0);
    EXPECT_EQ(customers->ChangeCount(), 0);
    // Row 5 is already in the database at this point. Deleting it therefore sends a real deletion
    // and does not merely cancel a pending insert.
    ASSERT_TRUE(customers->Locate(Q("ID"), Variant(5)));
    customers->Delete();
    EXPECT_EQ(customers->ApplyUpdates(-1), 0);

    auto again = Provider("pvdCustomers", shop.get());
    // Three rows at the start, two added and one deleted leave 4.
    EXPECT_EQ(again->RecordCount(), 4);
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(2)));
    EXPECT_EQ(Text(*again, "CITY"), Q("Череповец"));
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(4)));
    EXPECT_EQ(Text(*again, "NAME"), Q("Покупатель 4"));
    EXPECT_FALSE(again->Locate(Q("ID"), Variant(5)));
}

// The seller weighs 2: the cartridges (weight 1) are not hers to change.
TEST_P(RemoteDataSet, ARefusedRowReachesTheReconcileHandlerAndStaysChanged) {
    auto goods = Provider("pvdGoods", shop.get());
    TReconcileErrorHandler handler;
    goods->SetReconcileHandler(&handler);
    // Two rows are changed in one batch, 4 to 1004 and 6 to 1006; the server accepts the first and
    // refuses the second.
    for (int id : {4, 6}) {
        ASSERT_TRUE(goods->Locate(Q("ID"), Variant(id)));
        goods->Edit();
        goods->FieldByName(Q("QTY"))->SetAsInteger(1000 + id);
        goods->Post();
    }
    // The handler asks its question during ApplyUpdates, so the answer has to be ready beforehand.
    // There is one answer for the one refused row.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_EQ(goods->ApplyUpdates(-1), 1);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSRecDeleteAnotherUser);
    // The accepted row has left the list of changes. The refused one is still in it with the
    // user's value, while the server keeps its 15, as the second dataset shows below.
    EXPECT_EQ(goods->ChangeCount(), 1);
    ASSERT_TRUE(goods->Locate(Q("ID"), Variant(6)));
    EXPECT_EQ(goods->FieldByName(Q("QTY"))->AsInteger(), 1006);

    auto again = Provider("pvdGoods", shop.get());
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(4)));
    EXPECT_EQ(again->FieldByName(Q("QTY"))->AsInteger(), 1004);
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(6)));
    EXPECT_EQ(again->FieldByName(Q("QTY"))->AsInteger(), 15);
}

TEST_P(RemoteDataSet, PostedRecordsCarryTheUserAndWeightTheirFieldsCanHold) {
    struct Case {
        const char* provider;
        const char* name;
        const char* uidField;
    };
    // The letters at the start of the names fix the order in which the rows are read back. The
    // light provider has no weight field, so naming W there must be ignored and not raise an
    // error.
    const Case cases[] = {{"pvdStamps", "a: width 26", "UID26"},
                          {"pvdStamps", "b: width 30", "UID30"},
                          {"pvdStampsLight", "c: no weight field", "UID26"}};
    for (const Case& c : cases) {
        auto ds = Provider(c.provider, stamps.get());
        ds->SysFields().SetIDFieldName(Q("ID"));
        // The test never fills in ID, the primary key, so the dataset has to supply a new GUID for
        // each row.
        ds->SysFields().SetGUIDKey(true);
        ds->SysFields().SetUIDFieldName(Q(c.uidField));
        ds->SysFields().SetWeightFieldName(Q("W"));
        ds->Append();
        ds->FieldByName(Q("NAME"))->SetAsString(Q(c.name));
        ds->Post();
        ASSERT_EQ(ds->ApplyUpdates(-1), 0) << c.name;
    }

    auto rows = Provider("pvdStamps", stamps.get());
    ASSERT_EQ(rows->RecordCount(), 3);
    const QString user26 = GUIDToStr26(DemoUser);
    // In the order of their names; nothing fits a field of width 30.
    const struct {
        // The user's short form has 26 characters, so only UID26 takes it. The weight 2 is written
        // wherever the provider has the field, even if the user could not be stored; row c
        // therefore has a user but no weight.
        bool uid26;
        Variant weight;
    } expected[] = {{true, Variant(2)}, {false, Variant(2)}, {true, Variant::Null()}};
    rows->First();
    for (const auto& e : expected) {
        SCOPED_TRACE(Text(*rows, "NAME").toStdString());
        EXPECT_FALSE(IsNullGUID(BracedStringToGUID(Text(*rows, "ID"))));
        EXPECT_EQ(Text(*rows, "UID26"), e.uid26 ? user26 : QString());
        EXPECT_TRUE(rows->FieldByName(Q("UID30"))->IsNull());
        if (e.weight.IsNull())
            EXPECT_TRUE(rows->FieldByName(Q("W"))->IsNull());
        else
            EXPECT_EQ(rows->FieldByName(Q("W"))->AsInteger(), e.weight.ToInt());
        rows->Next();
    }
}

// Saved on close, the copy survives the server; edited off line it is applied once the session
// is back.
TEST_P(RemoteDataSet, ACachedCopyIsEditedOfflineAndAppliedAfterReconnect) {
    // Left closed, because the cached copy must be allowed before the dataset opens.
    auto customers = Provider("pvdCustomers", shop.get(), false);
    customers->SetAllowBriefcase(true);
    customers->Open();
    // Kept for later: once the session is gone, a dataset answers an empty name, and the copy has
    // to be loaded by this path.
    const QString briefcase = customers->GetBriefcaseFileName();
    EXPECT_EQ(briefcase, appData.path() + u'/' + shop->GetUniqueProfileSubDir() + Q("pvdCustomers.cds"));
    EXPECT_EQ(customers->RecordCount(), 3);
    // A form's dataset shows the structure before any request.
    auto structure = Provider("pvdCustomers", shop.get(), false);
    structure->SetAllowAutoOpen(true);
    // Called by hand in place of the form that would call it after reading its components.
    structure->Loaded();
    EXPECT_TRUE(structure->Active());
    EXPECT_EQ(structure->RecordCount(), 0);
    EXPECT_NE(structure->FindField(Q("CITY")), nullptr);

    ASSERT_TRUE(customers->Locate(Q("ID"), Variant(1)));
    customers->Edit();
    customers->FieldByName(Q("NAME"))->SetAsString(Q("ООО «Южный ветер»"));
    customers->Post();
    // The change has not been sent. Closing writes it to the file together with the rows.
    customers->Close();
    ASSERT_TRUE(QFileInfo::exists(briefcase));
    // Loading the copy on line keeps what it holds: no fetch replaces it.
    auto reopened = Provider("pvdCustomers", shop.get(), false);
    reopened->SetAllowBriefcase(true);
    reopened->OpenDefaultBriefcase();
    // Had the rows been fetched again, the count would be 0.
    EXPECT_EQ(reopened->ChangeCount(), 1);

    ASSERT_EQ(site->Stop(), 0);
    // The client notices the lost server through this tick; calling it directly saves waiting for
    // a timer.
    session.KeepAliveTick();
    ASSERT_FALSE(IsGlobalAppServerConnected());
    // Closed off line, the copy is written where it was read.
    ASSERT_TRUE(reopened->Locate(Q("ID"), Variant(2)));
    reopened->Edit();
    reopened->FieldByName(Q("PHONE"))->SetAsString(Q("+7 8172 00-00-00"));
    reopened->Post();
    reopened->Close();

    auto offline = Provider("pvdCustomers", shop.get(), false);
    EXPECT_TRUE(offline->GetBriefcaseFileName().isEmpty());
    offline->LoadFromFile(briefcase);
    // The change of row 1 made on line and the one of row 2 made off line are both in the file.
    EXPECT_EQ(offline->ChangeCount(), 2);
    ASSERT_TRUE(offline->Locate(Q("ID"), Variant(3)));
    offline->Edit();
    offline->FieldByName(Q("CITY"))->SetAsString(Q("Пермь"));
    offline->Post();
    // A failed attempt must lose nothing: with row 3 edited, all three changes are still waiting
    // afterwards.
    EXPECT_ANY_THROW(offline->ApplyUpdates(-1));
    EXPECT_EQ(offline->ChangeCount(), 3);

    ASSERT_TRUE(site->Start()) << site->Ended().err.toStdString();
    ASSERT_FALSE(DoConnect(false, QString(), QString()).IsEmptyOrNull());
    // The dataset and its broker are the same objects as before the break, and they work on the
    // new connection without being set up again.
    EXPECT_EQ(offline->ApplyUpdates(-1), 0);
    EXPECT_EQ(offline->ChangeCount(), 0);
    auto again = Provider("pvdCustomers", shop.get());
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(1)));
    EXPECT_EQ(Text(*again, "NAME"), Q("ООО «Южный ветер»"));
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(2)));
    EXPECT_EQ(Text(*again, "PHONE"), Q("+7 8172 00-00-00"));
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(3)));
    EXPECT_EQ(Text(*again, "CITY"), Q("Пермь"));
}

} // namespace
