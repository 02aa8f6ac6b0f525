#pragma once
// The datasets of a form against the real ServerHost on a demo site of the test's own, reached
// over TLS with packets enciphered and compressed, logged in as the shop's seller, the catalog
// the sellers' role gets: a customer's form with its linked orders, a customer and an order
// saved in one apply (and refused in one), the server refusing what the seller may not do
// whatever the client says, and the goods' own script. Included once by the SQLite and once by
// the PostgreSQL test program, which instantiate it for their engine.

#include "formrun/FormRunUtils.h"

#include "support/SiteSession.h"

#include <DemoCatalog.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/QzIniFiles.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <gtest/gtest.h>

namespace formrunitems {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "formrun_items_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline const QString UserPassword = Q("продавец-1");
inline const QString AdminPassword = Q("admin-1");

// What a form of a table node keeps: its own master dataset with its data source, and the items
// over them with one item per linked document (each reopened with the master, as its page
// would).
struct TFormData {
    TQzADOClientDataSet master;
    TDataSource source{&master};
    TMDBrowserItems items;

    TFormData(TMDTableNode& node, TQzConnectionBroker& broker) {
        items.SetConnectionBroker(&broker);
        items.OnGetTableNode = [&node](TMDTableNode*& table) { table = &node; };
        items.GetTableNode();
        master.SetRemoteServer(&broker);
        master.SetProviderName(node.GetValidProviderName());
        master.SetParams(*node.Params());
        TMDBrowserItem* item = items.Add(&master, &source, nullptr, node.GetText());
        item->SetNode(&node);
        item->BindDataSetEvents();
        items.SetMasterDataSet(&master);
        for (int i = 0; i < node.LinkedItems()->Count(); ++i)
            if (TMDBrowserItem* linked = items.AddLinkedItem(*node.LinkedItems()->Item(i)))
                linked->CanReopen = true;
    }
};

struct FormRunItems : ::testing::TestWithParam<TSqlEngine>, TSiteSession {
    std::unique_ptr<TQzContents> catalog;
    std::unique_ptr<TQzConnectionBroker> broker;

    static void SetUpTestSuite() { App(); }

    void SetUp() override {
        if (GetParam() == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        LogInAsSeller(UserPassword);
        MakeSite(AdminPassword, UserPassword);
        StartSite(Q("SHOP=libDemoShop.so"));
        ConnectSession();
        if (HasFatalFailure()) return;
        broker = std::make_unique<TQzConnectionBroker>();
        broker->SetBusinessModule(QString::fromLatin1(ConsoleBusinessModule));
        // The catalog as the server gives it to the sellers' role.
        catalog = MakeDemoCatalog();
        RestrictDemoCatalogForSellers(*catalog);
    }

    void TearDown() override {
        broker.reset();
        EndSession(HasFailure());
    }

    TMDTableNode& Node(const TGUID& id) {
        auto* node = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
        if (!node) throw std::runtime_error("no such node in the demo catalog");
        return *node;
    }

    // What the server holds now: a column of every row of a document, in key order.
    QStringList Stored(const TGUID& id, const QString& field) {
        TFormData fresh(Node(id), *broker);
        fresh.master.Open();
        fresh.master.SetSort(QStringLiteral("ID"));
        QStringList values;
        for (fresh.master.First(); !fresh.master.Eof(); fresh.master.Next())
            values << fresh.master.FieldByName(QStringLiteral("ID"))->AsString() + u':' +
                          fresh.master.FieldByName(field)->AsString();
        return values;
    }
};

// The IDs of the rows a dataset shows, in order of ID.
inline QStringList IDs(TQzADOClientDataSet& rows) {
    QStringList ids;
    for (rows.First(); !rows.Eof(); rows.Next())
        ids << rows.FieldByName(QStringLiteral("ID"))->AsString();
    std::sort(ids.begin(), ids.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return ids;
}

inline void AddOrder(TQzADOClientDataSet& orders, int id, int customer) {
    orders.Append();
    orders.FieldByName(QStringLiteral("ID"))->SetValue(Variant(id));
    orders.FieldByName(QStringLiteral("CUSTOMER"))->SetValue(Variant(customer));
    orders.FieldByName(QStringLiteral("GOODS"))->SetValue(Variant(4));
    orders.FieldByName(QStringLiteral("QTY"))->SetValue(Variant(3));
    orders.FieldByName(QStringLiteral("ORDER_DATE"))
        ->SetValue(Variant::FromDate(QDateTimeToDateTime(QDateTime(QDate(2024, 5, 6), QTime(0, 0)))));
    orders.Post();
}

inline void AddCustomer(TQzADOClientDataSet& customers, int id, const QString& name) {
    customers.Append();
    customers.FieldByName(QStringLiteral("ID"))->SetValue(Variant(id));
    customers.FieldByName(QStringLiteral("NAME"))->SetAsString(name);
    customers.Post();
}

TEST_P(FormRunItems, ACustomerOpensWithTheOrdersLinkedToIt) {
    TFormData form(Node(DemoCustomersNode), *broker);
    ASSERT_EQ(form.items.Count(), 2);
    TMDBrowserItem* orders = form.items.GetItem(1);
    EXPECT_EQ(orders->Caption(), Q("Заказы покупателя"));
    EXPECT_EQ(form.items.ItemByProviderName(orders->Node()->ProviderName()), orders);
    EXPECT_EQ(form.items.ItemByDataSet(orders->DataSet()), orders);

    form.master.Open();
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(1)));
    ASSERT_TRUE(orders->DataSet()->Active());
    EXPECT_EQ(IDs(*orders->DataSet()), (QStringList{Q("1"), Q("2")}));
    // Moving to another customer brings that customer's orders.
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(3)));
    EXPECT_EQ(IDs(*orders->DataSet()), (QStringList{Q("4"), Q("5")}));
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(2)));
    EXPECT_EQ(IDs(*orders->DataSet()), (QStringList{Q("3")}));
}

TEST_P(FormRunItems, ACustomerAndItsOrderAreSavedInOneApplyOrNotAtAll) {
    TFormData form(Node(DemoCustomersNode), *broker);
    form.master.Open();
    TQzADOClientDataSet& orders = *form.items.GetItem(1)->DataSet();

    // The order repeats the key of an order that exists: the server refuses it, and with it the
    // new customer, in the one apply that carried both. Nothing is lost on the client.
    AddCustomer(form.master, 11, Q("ООО «Новый покупатель»"));
    ASSERT_TRUE(orders.Active());
    AddOrder(orders, 1, 11);
    try {
        form.master.ApplyUpdates(0);
        ADD_FAILURE() << "an order with a key that is taken was saved";
    } catch (const Exception& e) {
        // The detail's provider refused it: the master's rows went back with it.
        EXPECT_TRUE(e.Message().contains(orders.ProviderName())) << e.Message().toStdString();
    }
    EXPECT_FALSE(Stored(DemoCustomersNode, QStringLiteral("NAME")).contains(Q("11:ООО «Новый покупатель»")));
    EXPECT_GT(form.master.GetChangeCount(), 0);
    EXPECT_GT(orders.GetChangeCount(), 0);

    // Corrected, the two go together.
    orders.Edit();
    orders.FieldByName(QStringLiteral("ID"))->SetValue(Variant(100));
    orders.Post();
    form.master.ApplyUpdates(0);
    EXPECT_EQ(form.master.GetChangeCount(), 0);
    EXPECT_EQ(orders.GetChangeCount(), 0);
    EXPECT_TRUE(Stored(DemoCustomersNode, QStringLiteral("NAME")).contains(Q("11:ООО «Новый покупатель»")));

    // An order added to a customer that exists goes with the master's apply, which has no rows
    // of its own.
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(2)));
    AddOrder(orders, 101, 2);
    form.master.ApplyUpdates(0);
    EXPECT_EQ(orders.GetChangeCount(), 0);
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(3)));
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(2)));
    EXPECT_EQ(IDs(orders), (QStringList{Q("3"), Q("101")}));
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(11)));
    EXPECT_EQ(IDs(orders), (QStringList{Q("100")}));
}

TEST_P(FormRunItems, TheServerRefusesAnInsertTheUserHasNoRightToWhateverTheClientAllows) {
    TFormData form(Node(DemoGoodsNode), *broker);
    TMDBrowserItem* goods = form.items.GetItem(0);
    EXPECT_FALSE(goods->IsAllowed(urtInsert));
    EXPECT_TRUE(goods->IsAllowed(urtEdit));
    form.master.Open();
    EXPECT_EQ(goods->Sort(), QStringLiteral("NAME ASC"));
    EXPECT_EQ(form.master.Sort(), QStringLiteral("NAME ASC"));
    const int before = form.master.RecordCount();

    // A client that offers the insert anyway.
    form.master.SetReadOnly(false);
    form.master.Append();
    form.master.FieldByName(QStringLiteral("ID"))->SetValue(Variant(50));
    form.master.FieldByName(QStringLiteral("CATEGORY"))->SetValue(Variant(1));
    form.master.FieldByName(QStringLiteral("NAME"))->SetAsString(Q("Ластик"));
    form.master.FieldByName(QStringLiteral("UNIT"))->SetAsString(Q("шт"));
    form.master.FieldByName(QStringLiteral("PRICE"))->SetValue(Variant(15));
    form.master.FieldByName(QStringLiteral("QTY"))->SetValue(Variant(10));
    form.master.FieldByName(QStringLiteral("W"))->SetValue(Variant(2));
    form.master.Post();
    try {
        form.master.ApplyUpdates(0);
        ADD_FAILURE() << "the server took an insert the seller has no right to";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(Q("Добавление записей запрещено"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Stored(DemoGoodsNode, QStringLiteral("NAME")).size(), before);

    // What the seller may do goes through.
    form.master.CancelUpdates();
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(2)));
    form.master.Edit();
    form.master.FieldByName(QStringLiteral("PRICE"))->SetValue(Variant(13));
    form.master.Post();
    form.master.ApplyUpdates(0);
    EXPECT_TRUE(Stored(DemoGoodsNode, QStringLiteral("PRICE")).contains(Q("2:13")));
}

// The goods' script of the demo site refuses to save a price that is not above zero.
TEST_P(FormRunItems, TheGoodsScriptRefusesAPriceNotAboveZero) {
    void* databind = LoadPackage(QStringLiteral(DATABIND_PACKAGE));
    RegisterFormRunScripts();
    {
        TFormData form(Node(DemoGoodsNode), *broker);
        TMDScriptHandler& script = form.items.ScriptHandler();
        script.SetScriptFile(QStringLiteral(VORNA_SOURCE_DIR "/resources/demo/site/Units/") +
                             DemoGoodsScript);
        ASSERT_TRUE(script.Run());
        form.master.Open();
        ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(1)));
        form.master.Edit();
        form.master.FieldByName(QStringLiteral("PRICE"))->SetValue(Variant(0));
        bool allow = true;
        script.DoBeforeActionExecute(nullptr, actPostData, allow);
        EXPECT_FALSE(allow);
        form.master.FieldByName(QStringLiteral("PRICE"))->SetValue(Variant(27.5));
        allow = true;
        script.DoBeforeActionExecute(nullptr, actPostData, allow);
        EXPECT_TRUE(allow);
        form.master.Cancel();
    }
    UnregisterFormRunScripts();
    UnloadPackage(databind);
}

} // namespace formrunitems
