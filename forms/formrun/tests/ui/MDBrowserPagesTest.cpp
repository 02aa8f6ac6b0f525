// The customers' window with its detail pages on a demo site of the test's own: the orders on the
// page panel below the record form and a second page among the form's own tabs, each reading its
// rows only once it shows and following the customer after that; the service items that listen
// to console actions run on theirs and no others. And the goods' window with the categories as
// its navigator: a chosen category shows only its goods (and those of the categories under it),
// a category named with quotes among them.

#include "BrowserSiteFixture.h"

#include "formrun/DocFormView.h"

#include <clientkit/QzFormEventHandler.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBTreeList.h>

#include <QTabWidget>

namespace {

struct MDBrowserPages : BrowserSite {
    // The customers as the sellers may change them, with a second page of their orders among the
    // record form's tabs and two service items listening: one to the refresh, one to the save.
    TfrmMDBrowser* OpenCustomers() {
        TMDTableNode& customers = Node(DemoCustomersNode);
        if (TQzParam* readOnly = customers.Params()->FindParam(Q("_MDBrowserReadOnly_")))
            customers.Params()->RemoveParam(readOnly);
        // The record form shows the customer on a tab of its own.
        for (const char* name : {"ID", "NAME", "CITY", "PHONE"}) {
            auto* column = static_cast<TMDColumnItem*>(customers.Columns()->Add());
            column->SetName(Q(name));
            column->SetCaption(Q(name));
            column->SetStrProp(csSQLExpression, Q(name));
        }
        auto* page = static_cast<TMDLinkedItem*>(customers.LinkedItems()->Add());
        page->SetID(DemoCustomerOrdersNode);
        page->SetCaption(Q("Заказы (форма)"));
        page->SetPageLayout(lplFormView);
        page->BindMap()->Add(Q("CUSTOMER=ID"));
        const struct {
            TGUID Target;
            TConsoleAction Action;
        } listeners[] = {{DemoGoodsOrdersNode, actRefresh}, {DemoOrdersJournalNode, actSaveData}};
        for (const auto& l : listeners) {
            auto* item = static_cast<TMDLinkedItem*>(customers.LinkedItems()->Add());
            item->SetID(l.Target);
            item->SetCaption(Q("Слушатель"));
            item->SetShowOnForm(false);
            item->SetAction(l.Action);
        }
        return Open(DemoCustomersNode);
    }

    int Runs(const TGUID& target) const {
        return int(log.filter(Q("contents.run ") + GUIDToString(target)).size());
    }

    static QStringList Values(TDataSet& rows, const char* field) {
        QStringList values;
        for (rows.First(); !rows.Eof(); rows.Next())
            values << rows.FieldByName(Q(field))->AsString();
        values.sort();
        return values;
    }
};

TEST_P(MDBrowserPages, TwoDetailPagesOpenOnFirstShowAndFollowTheCustomer) {
    TfrmMDBrowser* form = OpenCustomers();
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& master = form->cdsMDBrowser();
    ASSERT_EQ(form->Items().Count(), 3) << "the master and the two pages";
    TMDBrowserItem& bottom = *form->Items().GetItem(1);
    TMDBrowserItem& inForm = *form->Items().GetItem(2);
    form->show();
    QCoreApplication::processEvents();

    // The bottom panel's page shows at once; the form's second tab not yet.
    auto* bottomSheet = form->findChild<QWidget*>(Q("tshLinkedItem1"));
    auto* formSheet = form->findChild<QWidget*>(Q("tshLinkedItem2"));
    ASSERT_TRUE(bottomSheet && formSheet);
    auto* bottomPages = form->findChild<QTabWidget*>(Q("pgcBottom"));
    ASSERT_NE(bottomPages, nullptr) << "the page panel below the form";
    EXPECT_TRUE(bottomPages->isAncestorOf(bottomSheet));
    ASSERT_NE(form->FormView()->PgControl(), nullptr);
    EXPECT_TRUE(form->FormView()->PgControl()->isAncestorOf(formSheet));
    EXPECT_EQ(bottomPages->tabText(0), Q("Заказы"));
    auto* bottomGrid = bottomSheet->findChild<TQzDBGrid*>();
    auto* formGrid = formSheet->findChild<TQzDBGrid*>();
    ASSERT_TRUE(bottomGrid && formGrid);
    EXPECT_TRUE(bottomGrid->objectName().startsWith(Q("Grid_")));
    EXPECT_NE(bottomGrid->objectName(), formGrid->objectName());
    EXPECT_GE(bottomGrid->ColumnOfField(Q("GOODS")), 0) << "the orders' columns";
    EXPECT_TRUE(bottom.DataSet()->Active());
    EXPECT_FALSE(inForm.DataSet()->Active()) << "read only when its tab shows";

    ASSERT_TRUE(master.Locate(Q("ID"), Variant(1)));
    EXPECT_EQ(Values(*bottom.DataSet(), "ID"), (QStringList{Q("1"), Q("2")}));
    form->FormView()->PgControl()->setCurrentWidget(formSheet);
    QCoreApplication::processEvents();
    ASSERT_TRUE(inForm.DataSet()->Active());
    EXPECT_EQ(Values(*inForm.DataSet(), "ID"), (QStringList{Q("1"), Q("2")}));

    ASSERT_TRUE(master.Locate(Q("ID"), Variant(3)));
    QCoreApplication::processEvents();
    EXPECT_EQ(Values(*bottom.DataSet(), "ID"), (QStringList{Q("4"), Q("5")}));
    ASSERT_TRUE(inForm.DataSet()->Active());
    EXPECT_EQ(Values(*inForm.DataSet(), "ID"), (QStringList{Q("4"), Q("5")}));
}

TEST_P(MDBrowserPages, ListeningServiceItemsRunOnTheirConsoleActionsOnly) {
    TfrmMDBrowser* form = OpenCustomers();
    ASSERT_NE(form, nullptr);
    form->show();
    EXPECT_TRUE(form->ListenActions().test(actRefresh));
    EXPECT_TRUE(form->ListenActions().test(actSaveData));
    EXPECT_FALSE(form->ListenActions().test(actPrint));
    TQzFormEventHandler& handler = *form->DoGetHandler();

    handler.DoActionExecute(actDelFilter);
    EXPECT_EQ(Runs(DemoGoodsOrdersNode) + Runs(DemoOrdersJournalNode), 0) << log.join(u'\n').toStdString();
    handler.DoActionExecute(actRefresh);
    EXPECT_EQ(Runs(DemoGoodsOrdersNode), 1);
    EXPECT_EQ(Runs(DemoOrdersJournalNode), 0);

    TQzADOClientDataSet& master = form->cdsMDBrowser();
    ASSERT_TRUE(master.Locate(Q("ID"), Variant(2)));
    master.Edit();
    master.FieldByName(Q("PHONE"))->SetAsString(Q("+7 8172 55-41-10"));
    master.Post();
    EXPECT_TRUE(form->SaveData());
    EXPECT_EQ(Runs(DemoOrdersJournalNode), 1);
    EXPECT_EQ(Runs(DemoGoodsOrdersNode), 1);
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserPages, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserPages, ::testing::Values(TSqlEngine::PostgreSQL));

struct MDBrowserNavigator : BrowserSite {
    // A new category under "Ручки", named with quotes, with the blue pen moved into it.
    void AddQuotedCategory() {
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet categories;
        categories.SetRemoteServer(&broker);
        categories.SetProviderName(Node(DemoCategoriesNode).GetValidProviderName());
        categories.Open();
        categories.Append();
        categories.FieldByName(Q("ID"))->SetValue(Variant(20));
        categories.FieldByName(Q("PARENTID"))->SetValue(Variant(6));
        categories.FieldByName(Q("NAME"))->SetAsString(Q("Ручки 'Люкс' и \"Офис\""));
        categories.Post();
        categories.ApplyUpdates(0);
        ASSERT_EQ(categories.GetChangeCount(), 0);
        TQzADOClientDataSet goods;
        goods.SetRemoteServer(&broker);
        goods.SetProviderName(Node(DemoGoodsNode).GetValidProviderName());
        goods.SetParams(*Node(DemoGoodsNode).Params());
        goods.Open();
        ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
        goods.Edit();
        goods.FieldByName(Q("CATEGORY"))->SetValue(Variant(20));
        goods.Post();
        goods.ApplyUpdates(0);
        ASSERT_EQ(goods.GetChangeCount(), 0);
    }

    static QStringList Keys(TDataSet& rows) {
        QStringList keys;
        for (rows.First(); !rows.Eof(); rows.Next())
            keys << rows.FieldByName(Q("ID"))->AsString();
        keys.sort();
        return keys;
    }
};

TEST_P(MDBrowserNavigator, AChosenCategoryShowsOnlyItsGoodsAQuotedNameAmongThem) {
    AddQuotedCategory();
    if (HasFatalFailure()) return;
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_TRUE(form->NavPresent());
    ASSERT_NE(form->trvNav(), nullptr);
    EXPECT_FALSE(form->NavBar()->isVisibleTo(form)) << "no list of sections";
    TQzADOClientDataSet& nav = form->cdsNav();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    ASSERT_TRUE(nav.Active());
    EXPECT_EQ(nav.RecordCount(), 14) << "the whole tree at once";
    // The first top category is chosen at opening: its goods and those under it.
    EXPECT_EQ(Keys(goods), (QStringList{Q("1"), Q("2"), Q("3")}));

    const struct {
        int Category;
        QStringList Goods;
    } choices[] = {
        {20, {Q("1")}}, {6, {Q("1")}}, {4, {Q("1"), Q("2")}}, {2, {Q("4"), Q("5")}}, {9, {Q("6")}}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.Category);
        // Choosing a node of the tree moves the navigator's cursor there; the goods follow.
        ASSERT_TRUE(nav.Locate(Q("ID"), Variant(choice.Category)));
        QCoreApplication::processEvents();
        EXPECT_EQ(nav.FieldByName(Q("ID"))->AsInteger(), choice.Category);
        ASSERT_TRUE(goods.Active());
        EXPECT_EQ(Keys(goods), choice.Goods);
    }
    ASSERT_TRUE(nav.Locate(Q("ID"), Variant(20)));
    EXPECT_EQ(nav.FieldByName(Q("NAME"))->AsString(), Q("Ручки 'Люкс' и \"Офис\""));
    EXPECT_EQ(Keys(goods), QStringList{Q("1")});
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserNavigator, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserNavigator, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
