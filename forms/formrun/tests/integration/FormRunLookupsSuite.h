#pragma once
// Lookups of a form's columns against the real ServerHost (FormRunSite.h), over the demo's order
// lines: a typed value checked against its dictionary, a pick bringing the goods' price into the
// sum, one cursor for the columns over one dictionary, and the pick list read once per node and
// again when the node changed. Included by the SQLite and the PostgreSQL test programs.

#include "FormRunSite.h"

#include <coreui/QzDialogAnswers.h>

namespace formrunitems {

struct FormRunLookups : TFormRunSite {};

TEST_P(FormRunLookups, ATypedValueIsCheckedAgainstItsDictionaryAndAPickBringsThePrice) {
    TMDTableNode& node = Node(DemoOrdersNode);
    TFormData form(node, *broker);
    for (const char* name : {"CUSTOMER", "GOODS"})
        ASSERT_NE(
            form.items.AddCustomEditor(&form.master, node.Columns()->ItemByName(QString::fromLatin1(name))),
            nullptr);
    form.master.Open();
    // The sum of an order read from the server: its quantity times the goods' price.
    ASSERT_TRUE(form.master.Locate(QStringLiteral("ID"), Variant(1)));
    EXPECT_EQ(form.master.FieldByName(QStringLiteral("SUM"))->AsFloat(), 4200.0);

    form.master.Append();
    TField* goods = form.master.FieldByName(QStringLiteral("GOODS"));
    // A key the goods do not have; a text that is no key at all.
    try {
        goods->SetAsString(QStringLiteral("999"));
        ADD_FAILURE() << "a key the goods do not have was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Q("Значение \"999\" не найдено для поля \"Товар\"."));
    }
    EXPECT_TRUE(goods->IsNull()) << "the field is as it was";
    for (const char* typed : {"4' or '1'='1", "%"}) {
        EXPECT_ANY_THROW(goods->SetAsString(QString::fromLatin1(typed))) << typed;
        EXPECT_TRUE(goods->IsNull()) << typed;
    }
    // A key it has: the goods' price comes with it, and the sum follows.
    goods->SetAsString(QStringLiteral("4"));
    EXPECT_EQ(goods->AsInteger(), 4);
    EXPECT_EQ(form.master.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 420.0);
    form.master.FieldByName(QStringLiteral("QTY"))->SetValue(Variant(3));
    EXPECT_EQ(form.master.FieldByName(QStringLiteral("SUM"))->AsFloat(), 1260.0);

    // Saved, the price column (the command computes it) is not written: only the order.
    form.master.FieldByName(QStringLiteral("ID"))->SetValue(Variant(60));
    form.master.FieldByName(QStringLiteral("CUSTOMER"))->SetAsString(QStringLiteral("2"));
    form.master.Post();
    form.master.ApplyUpdates(0);
    TFormData fresh(node, *broker);
    fresh.master.Open();
    ASSERT_TRUE(fresh.master.Locate(QStringLiteral("ID"), Variant(60)));
    EXPECT_EQ(fresh.master.FieldByName(QStringLiteral("QTY"))->AsInteger(), 3);
    EXPECT_EQ(fresh.master.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 420.0);
    EXPECT_EQ(fresh.master.FieldByName(QStringLiteral("SUM"))->AsFloat(), 1260.0);
}

TEST_P(FormRunLookups, ColumnsOverOneDictionaryShareOneCursor) {
    TMDTableNode& node = Node(DemoOrdersNode);
    auto& second = *static_cast<TMDColumnItem*>(node.Columns()->Add());
    second.Assign(*node.Columns()->ItemByName(QStringLiteral("GOODS")));
    second.SetName(QStringLiteral("GOODS_AGAIN"));
    TFormData form(node, *broker);
    TColumnEditorRec* first =
        form.items.AddCustomEditor(&form.master, node.Columns()->ItemByName(QStringLiteral("GOODS")));
    TColumnEditorRec* other = form.items.AddCustomEditor(&form.master, &second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(form.items.AddCustomEditor(&form.master, &second), nullptr) << "one record per column";
    EXPECT_FALSE(first->Shared);
    EXPECT_TRUE(other->Shared);
    EXPECT_EQ(other->Shares(), first->LookupDataSet.get());
    form.master.Open();
    form.items.CheckReopenLookupDataSet(*first);
    form.items.CheckReopenLookupDataSet(*other);
    ASSERT_TRUE(first->LookupDataSet->Active());
    EXPECT_EQ(other->LookupDataSet->CloneSource(), first->LookupDataSet.get());
    EXPECT_EQ(other->LookupDataSet->RecordCount(), first->LookupDataSet->RecordCount());
    // The goods' own sort: by name.
    EXPECT_EQ(first->LookupDataSet->Sort(), QStringLiteral("NAME ASC"));
}

TEST_P(FormRunLookups, APickListIsReadOnceAndAgainWhenItsNodeChanged) {
    TMDTableNode& node = Node(DemoOrdersNode);
    TFormData form(node, *broker);
    const TMDColumnItem* customer = node.Columns()->ItemByName(QStringLiteral("CUSTOMER"));
    const QString list = form.items.GetColPickList(customer);
    EXPECT_TRUE(list.startsWith(Q("ООО «Северный ветер»=1\r\n"))) << list.toStdString();
    EXPECT_EQ(list.count(QStringLiteral("\r\n")), 2);
    EXPECT_EQ(form.items.GetColPickList(customer), list);
    EXPECT_EQ(form.items.PickListReads(), 1) << "the second time from the cache";

    customer->GetLookupNode()->SetUpTime(customer->GetLookupNode()->GetUpTime() + 1);
    EXPECT_EQ(form.items.GetColPickList(customer), list);
    EXPECT_EQ(form.items.PickListReads(), 2) << "a changed node is read again";
    // A column with a list of its own needs no server.
    EXPECT_EQ(form.items.GetColPickList(Node(DemoGoodsNode).Columns()->ItemByName(QStringLiteral("UNIT"))),
              Q("штука=шт\r\nпачка=пачка\r\nупаковка=упак.\r\nкилограмм=кг"));
    EXPECT_EQ(form.items.PickListReads(), 2);
}

} // namespace formrunitems
