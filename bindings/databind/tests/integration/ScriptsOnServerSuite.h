#pragma once
// The fixture script of a shop form (scripts/ShopForm.pas) run through DataBind against the real
// ServerHost on a demo site of the test's own, reached over TLS with packet cipher and
// compression on, logged in as the shop's ordinary user, its database on the engine of the
// parameter: providers (a data-packet one and an ADO one) opened, edited, applied and read back,
// the business-data container and the provider manager, a server procedure whose parameters come
// back, the server object called late-bound, the server's refusals, and a catalog read into a
// stream. Included once by the SQLite and once by the PostgreSQL test program, which instantiate
// it for their engine.

#include <bindings/GuidRecords.h>
#include <bindings/testing/PackageScripts.h>

#include "support/SiteSession.h"

#include <sqldb/SqlConnection.h>

#include <gtest/gtest.h>

namespace {

const QString UserPassword = Q("продавец-1");
// What the server answers an ordinary user for an administrator's operation.
const QString AdminOnly = Q("Эта операция разрешена только Администратору");

struct ScriptsOnServer : TPackageScriptTest<::testing::TestWithParam<SqlEngineTraits>>, TSiteSession {
    void SetUp() override {
        LogInAsSeller(UserPassword);
        if (GetParam().Engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        // The notes module publishes a table of the site's database (the stamps module's
        // procedure needs none).
        TSqlConnection sql(MakeSite(Q("admin-1"), UserPassword));
        sql.Open();
        sql.Execute(Q("create table adonotes (ID integer primary key, NAME varchar(80), STAMP timestamp, "
                      "W integer not null, UID varchar(26))"));
        sql.Execute(Q("insert into adonotes (ID, NAME, W) values (1, 'Первая', 2)"));
        sql.Close();
        StartSite(Q("SHOP=libDemoShop.so\nSTAMPS=" STAMPS_MODULE "\nNOTES=" NOTES_MODULE),
                  {Q("SHOP_DB=DEMO")});
        ConnectSession();
        LoadScriptPackage(QStringLiteral(DATABIND_PACKAGE));
        m_scripter.SetFileName(QStringLiteral(DATABIND_SCRIPTS "/ShopForm.pas"));
        ASSERT_TRUE(m_scripter.Run());
        Call("OpenBrokers");
        m_opened = true;
    }

    void TearDown() override {
        if (m_opened) Call("CloseBrokers");
        UnloadScriptPackage();
        EndSession(HasFailure());
    }

    // A routine of the script with arguments; var arguments hold their new values afterwards.
    Variant CallWith(const char* routine, std::vector<Variant>& args) {
        Variant result;
        try {
            m_scripter.DispatchMethod(QString::fromLatin1(routine), args, result);
        } catch (const EScriptError& e) {
            ADD_FAILURE() << routine << ": " << e.ErrorText().toStdString();
        }
        return result;
    }

    bool m_opened = false;
};

TEST_P(ScriptsOnServer, AProviderIsOpenedEditedAppliedAndReadBack) {
    std::vector<Variant> args{Variant(2), Variant(Q("Череповец"))};
    EXPECT_EQ(CallWith("MoveCustomer", args).ToString(), Q("1/0/0"));
    std::vector<Variant> id{Variant(2)};
    EXPECT_EQ(CallWith("CustomerCity", id).ToString(), Q("Череповец"));

    std::vector<Variant> provider{Variant(Q("pvdCustomers"))};
    EXPECT_EQ(CallWith("CountThroughBusinessData", provider).ToString(), Q("3/SHOP/False"));

    std::vector<Variant> note{Variant(1), Variant(Q("Переименована"))};
    EXPECT_EQ(CallWith("RenameNote", note).ToString(), Q("1/0/Переименована"));
    EXPECT_EQ(Call("ManagedGoods").ToString(), Q("TQzClientDataSet/True/True"));
}

TEST_P(ScriptsOnServer, AServerProcedureGivesItsParametersBack) {
    std::vector<Variant> args{Variant(2), Variant(3)};
    EXPECT_EQ(CallWith("StampSum", args).ToInt(), 5);
    std::vector<Variant> byBroker{Variant(4), Variant(5), Variant(Q("метка"))};
    EXPECT_EQ(CallWith("StampSumByBroker", byBroker).ToInt(), 9);
    EXPECT_EQ(byBroker[2].ToString(), Q("метка"));
}

TEST_P(ScriptsOnServer, TheServerObjectIsCalledLateBound) {
    QStringList names, hints;
    session.GetProviderHints(&names, &hints);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(Call("LateBound").ToString(), Q("True/%1").arg(names.size()));
}

// The script works as the session's user: the server refuses what it refuses any client of
// that user, and a dataset cannot carry a statement.
TEST_P(ScriptsOnServer, AnOrdinaryUsersScriptIsRefusedWhereTheServerRefuses) {
    EXPECT_EQ(Call("Session").ToString(), Q("ivanova/2/False/True"));
    EXPECT_EQ(Call("Refusals").ToString(), AdminOnly + u'|' + AdminOnly);
    EXPECT_TRUE(Call("SendStatement").ToString().contains(Q("не принимает текст команды")));
    // Nothing was deleted: the customers are all there.
    std::vector<Variant> provider{Variant(Q("pvdCustomers"))};
    EXPECT_EQ(CallWith("CountThroughBusinessData", provider).ToString(), Q("3/SHOP/False"));
}

TEST_P(ScriptsOnServer, GetContentsAnswersAGuidRecordEvenForAnEmptyStream) {
    std::vector<Variant> missing{Variant(Q("Нет такого.svr")), Variant()};
    const Variant none = CallWith("Catalog", missing);
    TGUID key;
    ASSERT_TRUE(GuidOfRecord(none, key));
    EXPECT_EQ(key, TGUID{});
    EXPECT_TRUE(missing[1].IsEmpty());

    std::vector<Variant> shop{Variant(Q("Shop.svr")), Variant()};
    const Variant found = CallWith("Catalog", shop);
    ASSERT_TRUE(GuidOfRecord(found, key));
    EXPECT_NE(key, TGUID{});
    EXPECT_TRUE(shop[1].IsByteArray());
}

} // namespace
