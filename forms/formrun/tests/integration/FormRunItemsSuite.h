#pragma once
// The datasets of a form against the real ServerHost (FormRunSite.h): a customer's form with its
// linked orders, a customer and an order saved in one apply (and refused in one), the server
// refusing what the seller may not do whatever the client says, and the goods' own script.
// Included once by the SQLite and once by the PostgreSQL test program, which instantiate it for
// their engine.

#include "FormRunSite.h"

namespace formrunitems {

struct FormRunItems : TFormRunSite {};

TEST_P(FormRunItems, ACustomerOpensWithTheOrdersLinkedToIt) {
    TFormData form(Node(DemoCustomersNode), *broker);
    ASSERT_EQ(form.items.Count(), 2);
    TMDBrowserItem* orders = form.items.GetItem(1);
    EXPECT_EQ(orders->Caption(), Q("Заказы"));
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
        // The detail's provider refused it, naming its document: the master's rows went back
        // with it.
        EXPECT_TRUE(e.Message().startsWith(Q("«Заказы покупателя»"))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(orders.ProviderName())) << e.Message().toStdString();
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

// New customers, each with its orders, stay pending while the form moves between them: an order
// takes its customer from the customer's record, the orders of a customer dropped go with it,
// and one apply saves the rest or, refused, nothing.
TEST_P(FormRunItems, SeveralNewCustomersWithTheirOrdersAreSavedInOneApplyOrNotAtAll) {
    TFormData form(Node(DemoCustomersNode), *broker);
    form.master.Open();
    TQzADOClientDataSet& orders = *form.items.GetItem(1)->DataSet();
    for (int i = 0; i < 3; ++i) {
        AddCustomer(form.master, 31 + i, Q("Покупатель %1").arg(31 + i));
        for (int k = 0; k < 2; ++k) {
            orders.Append();
            orders.FieldByName(QStringLiteral("ID"))->SetValue(Variant(300 + 10 * i + k));
            orders.FieldByName(QStringLiteral("GOODS"))->SetValue(Variant(4));
            orders.FieldByName(QStringLiteral("QTY"))->SetValue(Variant(2));
            orders.FieldByName(QStringLiteral("ORDER_DATE"))
                ->SetValue(Variant::FromDate(QDateTimeToDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)))));
            EXPECT_EQ(orders.FieldByName(QStringLiteral("CUSTOMER"))->AsInteger(), 31 + i);
            orders.Post();
        }
    }
    // Back on a customer, its orders are there, still pending; the third customer is dropped
    // with its orders.
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(31)));
    EXPECT_EQ(IDs(orders), (QStringList{Q("300"), Q("301")}));
    EXPECT_GT(orders.GetChangeCount(), 0);
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(33)));
    EXPECT_EQ(IDs(orders), (QStringList{Q("320"), Q("321")}));
    form.master.Delete();

    // An order of the second customer repeats a key that is taken: nothing is saved.
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(32)));
    ASSERT_TRUE(orders.Locate(QStringLiteral("ID"), Variant(311)));
    orders.Edit();
    orders.FieldByName(QStringLiteral("ID"))->SetValue(Variant(1));
    orders.Post();
    EXPECT_THROW(form.master.ApplyUpdates(0), Exception);
    const QStringList before = Stored(DemoCustomersNode, QStringLiteral("NAME"));
    for (int id : {31, 32, 33})
        EXPECT_FALSE(before.contains(Q("%1:Покупатель %1").arg(id))) << id;
    EXPECT_GT(form.master.GetChangeCount(), 0);

    // Corrected, the two customers left and their four orders go in one apply.
    orders.Edit();
    orders.FieldByName(QStringLiteral("ID"))->SetValue(Variant(311));
    orders.Post();
    form.master.ApplyUpdates(0);
    EXPECT_EQ(form.master.GetChangeCount(), 0);
    EXPECT_EQ(orders.GetChangeCount(), 0);
    const QStringList after = Stored(DemoCustomersNode, QStringLiteral("NAME"));
    EXPECT_TRUE(after.contains(Q("31:Покупатель 31")));
    EXPECT_TRUE(after.contains(Q("32:Покупатель 32")));
    EXPECT_FALSE(after.contains(Q("33:Покупатель 33")));
    TFormData fresh(Node(DemoCustomersNode), *broker);
    fresh.master.Open();
    TQzADOClientDataSet& stored = *fresh.items.GetItem(1)->DataSet();
    ASSERT_TRUE(fresh.master.Locate(QStringLiteral("ID"), Variant(31)));
    EXPECT_EQ(IDs(stored), (QStringList{Q("300"), Q("301")}));
    ASSERT_TRUE(fresh.master.Locate(QStringLiteral("ID"), Variant(32)));
    EXPECT_EQ(IDs(stored), (QStringList{Q("310"), Q("311")}));
    ASSERT_TRUE(fresh.master.Locate(QStringLiteral("ID"), Variant(3)));
    EXPECT_EQ(IDs(stored), (QStringList{Q("4"), Q("5")}));

    // A customer deleted with its orders: the orders go first, whatever the master's packet.
    orders.First();
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(3)));
    while (!orders.IsEmpty())
        orders.Delete();
    form.master.Delete();
    form.master.ApplyUpdates(0);
    EXPECT_FALSE(Stored(DemoCustomersNode, QStringLiteral("ID")).contains(Q("3:3")));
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

    // The form refuses it, naming the document; a client that offers the insert anyway is
    // refused by the server.
    form.master.SetReadOnly(false);
    try {
        form.master.Append();
        ADD_FAILURE() << "the form added goods for a seller";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Q("Добавление записей в документ «Товары» запрещено."));
    }
    form.master.BeforeInsert = nullptr;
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
