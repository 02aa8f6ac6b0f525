// The customers' window with its detail pages on a demo site of the test's own: the orders on the
// page panel below the record form and a second page among the form's own tabs, each reading its
// rows only once it shows and following the customer after that; the grid of the customers as the
// form's overview page; the service items that listen to console actions run on theirs and no
// others, and one run over rows marked in the grid runs once per row. And the goods' window with
// the categories as its navigator: the sections (the top categories) and the tree of the chosen
// one, a chosen category showing only its goods (and those of the categories under it), names
// with quotes among them.

#include "BrowserSiteFixture.h"

#include "formrun/DocFormView.h"

#include <clientkit/QzFormEventHandler.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBTreeList.h>

#include <QAction>
#include <QComboBox>
#include <QSplitter>
#include <QTabWidget>
#include <algorithm>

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
    EXPECT_TRUE(form->LinkedPages().ListenActions().test(actRefresh));
    EXPECT_TRUE(form->LinkedPages().ListenActions().test(actSaveData));
    EXPECT_FALSE(form->LinkedPages().ListenActions().test(actPrint));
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
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(Runs(DemoOrdersJournalNode), 1);
    EXPECT_EQ(Runs(DemoGoodsOrdersNode), 1);
}

// The master's grid is merged into the record form: the first page "Обзор" (or the node's own
// caption for it), also when the window shows the grid only; with "_TopGrid_" above the form.
// Rebuilding the form on reopening keeps it there.
TEST_P(MDBrowserPages, TheCustomersGridIsTheOverviewPageOrStandsAboveTheForm) {
    const struct {
        const char* Name;
        TMDTableNodeViewStyle Style;
        bool TopGrid;
        const char* Caption;
        QStringList Tabs;
    } cases[] = {
        {"normal", tvsNormal, false, "", {Q("Обзор"), Q("Форма"), Q("Заказы (форма)")}},
        {"own caption",
         tvsNormal,
         false,
         "Список покупателей",
         {Q("Список покупателей"), Q("Форма"), Q("Заказы (форма)")}},
        {"grid only", tvsGridOnly, false, "", {Q("Обзор"), Q("Заказы (форма)")}},
        {"top grid", tvsNormal, true, "", {Q("Форма"), Q("Заказы (форма)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseAll();
        TMDTableNode& customers = Node(DemoCustomersNode);
        customers.SetViewStyle(c.Style);
        customers.SetStrProp(tsString8, Q(c.Caption));
        if (TQzParam* top = customers.Params()->FindParam(Q("_TopGrid_")))
            customers.Params()->RemoveParam(top);
        if (c.TopGrid)
            customers.Params()->CreateParamEx(TFieldType::ftString, Q("_TopGrid_"), QString(), QString(),
                                              poHidden, TParamType::ptInput);
        customers.LinkedItems()->Clear();
        customers.Columns()->Clear();
        TfrmMDBrowser* form = OpenCustomers();
        ASSERT_NE(form, nullptr);
        form->show();
        QCoreApplication::processEvents();
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "opened" : "reopened");
            QTabWidget* pages = form->FormView()->PgControl();
            ASSERT_NE(pages, nullptr);
            QStringList tabs;
            for (int i = 0; i < pages->count(); ++i)
                tabs << pages->tabText(i);
            EXPECT_EQ(tabs, c.Tabs);
            TQzDBGrid* grid = form->dgrMDBrowser();
            ASSERT_NE(grid, nullptr);
            EXPECT_TRUE(grid->isVisibleTo(form));
            EXPECT_EQ(pages->isAncestorOf(grid), !c.TopGrid);
            if (c.TopGrid) {
                auto* splitter = form->findChild<QSplitter*>(Q("splTopGrid"));
                ASSERT_NE(splitter, nullptr);
                EXPECT_EQ(splitter->widget(0), grid) << "the grid above the form";
            } else {
                EXPECT_EQ(pages->currentIndex(), 0);
                EXPECT_EQ(pages->widget(0)->objectName(), Q("tshOverview"));
            }
            EXPECT_GT(grid->ColumnCount(), 0);
            EXPECT_TRUE(form->cdsMDBrowser().Active());
            form->ReOpen();
            QCoreApplication::processEvents();
        }
    }
}

// The goods' values each run of "Заказы по товару" was given.
struct GoodsRunsContents : FakeContents {
    using FakeContents::FakeContents;
    QStringList goods;
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override {
        const TQzParam* value = params ? params->FindParam(Q("GOODS")) : nullptr;
        goods << (value ? value->AsString() : Q("?"));
        return FakeContents::RunNodeByID(nodeID, contentsID, params, formStyle, paramsMode);
    }
};

// The goods' service item "Заказы по товару" refreshes the window after its run. Over three goods
// marked in the group selection (a cell of each) it runs once per goods, from the last marked to
// the first, and the window is refreshed once, after the last run.
TEST_P(MDBrowserPages, AServiceItemOverThreeMarkedGoodsRunsThreeTimesAndRefreshesOnce) {
    auto runs = std::make_shared<GoodsRunsContents>(log);
    runs->nodes = contents->nodes;
    contents = runs;
    ContentsInterface = runs;
    TMDLinkedItem* service = nullptr;
    for (int i = 0; i < Node(DemoGoodsNode).LinkedItems()->Count(); ++i)
        if (auto* item = Node(DemoGoodsNode).LinkedItems()->Item(i); item->ID() == DemoGoodsOrdersNode)
            service = item;
    ASSERT_NE(service, nullptr);
    service->SetAutoRefresh(true);
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    form->activateWindow();
    QCoreApplication::processEvents();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    ASSERT_EQ(goods.RecordCount(), 3) << "the first category's goods";
    // A refresh reads the goods again from the server.
    int refreshes = 0;
    goods.AfterOpen = [&refreshes, afterOpen = goods.AfterOpen](TDataSet& rows) {
        ++refreshes;
        if (afterOpen) afterOpen(rows);
    };
    TQzDBGrid& grid = *form->dgrMDBrowser();
    grid.setFocus();
    ASSERT_EQ(form->GetCurrentGrid(), &grid);
    form->Actions().BrowserAction(Q("actMultiSelect"))->trigger();
    ASSERT_TRUE(grid.MultiSelect());

    const int name = grid.ColumnOfField(Q("NAME"));
    ASSERT_GE(name, 0);
    const int order[] = {2, 0, 1};
    QStringList marked;
    for (int row : order) {
        goods.SetRecNo(grid.Model()->RecordOfRow(row) + 1);
        marked << goods.FieldByName(Q("ID"))->AsString();
    }
    grid.clearSelection();
    for (int row : order)
        grid.selectionModel()->select(grid.model()->index(row, name), QItemSelectionModel::Select);
    form->Dicts().DictNodeID = DemoGoodsNode;
    auto* action = form->findChild<QAction*>(Q("actService0"));
    for (int i = 0; action && action->text() != DemoGoodsOrdersCaption; ++i)
        action = form->findChild<QAction*>(Q("actService%1").arg(i + 1));
    ASSERT_NE(action, nullptr);
    form->UpdateServiceItems();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();

    std::reverse(marked.begin(), marked.end());
    EXPECT_EQ(runs->goods, marked) << "one run per marked goods, the last marked first";
    EXPECT_EQ(refreshes, 1) << "only the last run refreshes";
    EXPECT_EQ(form->Dicts().DictNodeID, GUID_NULL) << "the last run's refresh";
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty()) << "the marks are cleared";
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserPages, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserPages, ::testing::Values(TSqlEngine::PostgreSQL));

struct MDBrowserNavigator : BrowserSite {
    // A category of the server's, named as given, with the goods `goodsID` moved into it.
    void AddCategory(int id, const QVariant& parent, const char* name, int goodsID) {
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet categories;
        categories.SetRemoteServer(&broker);
        categories.SetProviderName(Node(DemoCategoriesNode).GetValidProviderName());
        categories.Open();
        categories.Append();
        categories.FieldByName(Q("ID"))->SetValue(Variant(id));
        if (parent.isValid()) categories.FieldByName(Q("PARENTID"))->SetValue(Variant(parent.toInt()));
        categories.FieldByName(Q("NAME"))->SetAsString(Q(name));
        categories.FieldByName(Q("SORTNO"))->SetValue(Variant(9));
        categories.Post();
        categories.ApplyUpdates(0);
        ASSERT_EQ(categories.GetChangeCount(), 0);
        TQzADOClientDataSet goods;
        goods.SetRemoteServer(&broker);
        goods.SetProviderName(Node(DemoGoodsNode).GetValidProviderName());
        goods.SetParams(*Node(DemoGoodsNode).Params());
        goods.Open();
        ASSERT_TRUE(goods.Locate(Q("ID"), Variant(goodsID)));
        goods.Edit();
        goods.FieldByName(Q("CATEGORY"))->SetValue(Variant(id));
        goods.Post();
        goods.ApplyUpdates(0);
        ASSERT_EQ(goods.GetChangeCount(), 0);
    }

    static QStringList Keys(TDataSet& rows) {
        QStringList keys;
        // The navigator's cursor is the chosen node: it comes back where it was, unseen.
        const TBookmark chosen = rows.Bookmark();
        rows.DisableControls();
        for (rows.First(); !rows.Eof(); rows.Next())
            keys << rows.FieldByName(Q("ID"))->AsString();
        if (rows.BookmarkValid(chosen)) rows.GotoBookmark(chosen);
        rows.EnableControls();
        keys.sort();
        return keys;
    }

    // The node of the navigator's tree captioned `name` below `parent`.
    static QModelIndex TreeNode(QAbstractItemModel& model, const QModelIndex& parent, const QString& name) {
        for (int row = 0; row < model.rowCount(parent); ++row)
            if (const QModelIndex node = model.index(row, 0, parent); node.data().toString() == name)
                return node;
        return {};
    }
};

// The demo's goods: the sections are the top categories, a new one named with quotes among them.
TEST_P(MDBrowserNavigator, TheSectionsOfferTheTopCategoriesAQuotedOneAmongThem) {
    AddCategory(20, {}, "Подарки 'Люкс' и \"Офис\"", 4);
    if (HasFatalFailure()) return;
    AddCategory(21, 20, "Ручки \"Паркер\"", 1);
    if (HasFatalFailure()) return;
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_TRUE(form->Navigator().NavPresent());
    EXPECT_TRUE(form->Navigator().NavBar()->isVisibleTo(form)) << "the list of sections";
    QComboBox& sections = *form->Navigator().mbtTreeList();
    QStringList names;
    for (int i = 0; i < sections.count(); ++i)
        names << sections.itemText(i);
    EXPECT_EQ(names.size(), 4) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(Q("Подарки 'Люкс' и \"Офис\"")));
    TQzADOClientDataSet& nav = form->Navigator().cdsNav();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    // The first section at opening: the tree of "Канцелярия", its goods (the pen has gone).
    EXPECT_EQ(sections.currentText(), Q("Канцелярия"));

    const int quoted = sections.findText(Q("Подарки 'Люкс' и \"Офис\""));
    ASSERT_GE(quoted, 0);
    sections.setCurrentIndex(quoted);
    Q_EMIT sections.activated(quoted);
    EXPECT_EQ(form->Navigator().NavKey(), Q("20"));
    EXPECT_EQ(Keys(nav), (QStringList{Q("20"), Q("21")}));
    EXPECT_EQ(Keys(goods), (QStringList{Q("1"), Q("4")})) << "the section's root is chosen first";
    ASSERT_TRUE(nav.Locate(Q("ID"), Variant(21)));
    QCoreApplication::processEvents();
    EXPECT_EQ(Keys(goods), QStringList{Q("1")});

    // Reopening keeps the chosen section.
    form->ReOpen();
    EXPECT_EQ(form->Navigator().NavKey(), Q("20"));
    EXPECT_EQ(sections.currentText(), Q("Подарки 'Люкс' и \"Офис\""));
    EXPECT_EQ(Keys(nav), (QStringList{Q("20"), Q("21")}));
}

// A navigator without a list of sections: the whole tree of the categories at once.
TEST_P(MDBrowserNavigator, AChosenCategoryShowsOnlyItsGoodsAQuotedNameAmongThem) {
    AddCategory(20, 6, "Ручки 'Люкс' и \"Офис\"", 1);
    if (HasFatalFailure()) return;
    Node(DemoGoodsNode).Navigator()->SetNodeID(DemoCategoriesNode);
    Node(DemoGoodsNode).Navigator()->SetText(QString());
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_TRUE(form->Navigator().NavPresent());
    ASSERT_NE(form->Navigator().trvNav(), nullptr);
    EXPECT_FALSE(form->Navigator().NavBar()->isVisibleTo(form)) << "no list of sections";
    TQzADOClientDataSet& nav = form->Navigator().cdsNav();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    ASSERT_TRUE(nav.Active());
    EXPECT_EQ(nav.RecordCount(), 14) << "the whole tree at once";
    // The first top category is chosen at opening: its goods and those under it.
    EXPECT_EQ(Keys(goods), (QStringList{Q("1"), Q("2"), Q("3")}));
    // The user walks the tree: the goods' window rebuilt for each choice leaves the focus there.
    form->activateWindow();
    QCoreApplication::processEvents();
    form->Navigator().trvNav()->setFocus();
    ASSERT_TRUE(form->Navigator().trvNav()->hasFocus());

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
    EXPECT_TRUE(form->Navigator().trvNav()->hasFocus());
    ASSERT_TRUE(nav.Locate(Q("ID"), Variant(20)));
    EXPECT_EQ(nav.FieldByName(Q("NAME"))->AsString(), Q("Ручки 'Люкс' и \"Офис\""));
    EXPECT_EQ(Keys(goods), QStringList{Q("1")});

    // The pictures: open for the focused node and the branches above it, closed for the others.
    ASSERT_TRUE(nav.Locate(Q("ID"), Variant(6)));
    QCoreApplication::processEvents();
    TQzDBTreeList& tree = *form->Navigator().trvNav();
    QAbstractItemModel& model = *tree.model();
    const QModelIndex office = TreeNode(model, {}, Q("Канцелярия"));
    const QModelIndex writing = TreeNode(model, office, Q("Письменные принадлежности"));
    const QModelIndex pens = TreeNode(model, writing, Q("Ручки"));
    const QModelIndex desk = TreeNode(model, office, Q("Настольные принадлежности"));
    const QModelIndex paper = TreeNode(model, {}, Q("Бумага"));
    ASSERT_TRUE(office.isValid() && writing.isValid() && pens.isValid() && desk.isValid() && paper.isValid());
    EXPECT_EQ(tree.currentIndex(), pens);
    EXPECT_EQ(form->Navigator().trvNavGetImageIndex(pens), 1) << "focused";
    EXPECT_EQ(form->Navigator().trvNavGetImageIndex(writing), 1) << "expanded";
    EXPECT_EQ(form->Navigator().trvNavGetImageIndex(desk), 0);
    EXPECT_EQ(form->Navigator().trvNavGetImageIndex(paper), 0);
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserNavigator, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserNavigator, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
