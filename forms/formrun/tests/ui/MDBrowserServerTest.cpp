// The browser form of a table node on a demo site of the test's own (the real ServerHost, the
// shop's seller logged in), opened by the forms runner's module as the console opens it: the
// goods edited in the grid and in the record form (a name and a photo) go to the server in one
// apply and read back after reopening; what the server refuses (an insert the seller has no right
// to, with the dataset forced editable) keeps the edits and the window with the server's reason;
// the customers open read-only for the sellers; and a customer's orders set aside while the form
// moves between customers are asked about before the rows are read again.

#include "MDBrowserSite.h"

#include "formrun/DocFormView.h"
#include "formrun/MDGridColumns.h"

#include <clientkit/QzFormEventHandler.h>
#include <ctrlkit/QzDBGrid.h>
#include <widgets/BarManager.h>
#include <widgets/DataEditors.h>

#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The catalog as the server gives it to the sellers' role; the console finds the linked
// documents in it.
struct MDBrowserServer : ::testing::TestWithParam<TSqlEngine>, MDBrowserSite {
    void SetUp() override { StartSite(GetParam(), Q("ivanova")); }
    void TearDown() override {
        if (catalog) StopSite(HasFailure());
    }

    static TDataTextEditor* FormEditor(TfrmMDBrowser& form, const char* name) {
        return form.FormView() ? form.FormView()->findChild<TDataTextEditor*>(Q(name)) : nullptr;
    }
};

TEST_P(MDBrowserServer, GoodsEditedInTheGridAndTheFormGoInOneApplyAndReadBackOnReopen) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), Q("Товары"));
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    ASSERT_TRUE(goods.Active());
    EXPECT_FALSE(goods.ReadOnly()) << "the sellers change the goods";
    EXPECT_FALSE(form->Actions().JournalMenu()->IsShown()) << "the goods keep no journals";
    TQzDBGrid& grid = *form->dgrMDBrowser();
    const int nameColumn = grid.ColumnOfField(Q("NAME"));
    ASSERT_GE(nameColumn, 0);
    EXPECT_TRUE(grid.EditingEnabled());

    int applies = 0;
    auto afterApply = std::move(goods.AfterApplyUpdates);
    goods.AfterApplyUpdates = [&](TQzADOClientDataSet& sender, Variant& ownerData) {
        ++applies;
        afterApply(sender, ownerData);
    };

    // One name typed in the grid's cell of the first goods, one in the record form of the second.
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    const QModelIndex cell = grid.model()->index(goods.RecNo() - 1, nameColumn);
    ASSERT_TRUE(grid.model()->setData(cell, Q("Ручка «Гелевая»"), Qt::EditRole));
    goods.Post();
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(2)));
    form->show();
    TDataTextEditor* name = FormEditor(*form, "Edit_NAME");
    ASSERT_NE(name, nullptr) << "the record form shows the goods' name";
    name->LineEdit()->setText(Q("Карандаш 'HB'"));
    name->SetModified(true);
    // ... and a new photo pasted into its picture.
    auto* photo = form->FormView()->findChild<TDataImageEditor*>(Q("Edit_PHOTO"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->InlinePicture().size(), QSize(16, 16)) << "the photo the installer wrote";
    QImage pencil(5, 3, QImage::Format_RGB32);
    pencil.fill(Qt::blue);
    photo->SetImage(pencil);

    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(applies, 1) << "both rows went in one apply";
    EXPECT_EQ(goods.GetChangeCount(), 0);
    const QStringList stored = Stored(DemoGoodsNode, "NAME");
    EXPECT_TRUE(stored.contains(Q("1:Ручка «Гелевая»"))) << stored.join(u'|').toStdString();
    EXPECT_TRUE(stored.contains(Q("2:Карандаш 'HB'"))) << stored.join(u'|').toStdString();

    form->ReOpen();
    ASSERT_TRUE(goods.Active());
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Q("Ручка «Гелевая»"));
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(2)));
    EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Q("Карандаш 'HB'"));

    // The photos show in the record form (rebuilt on reopening), not in the grid: the new one of
    // the second goods, the installer's of the first.
    const int photoColumn = grid.ColumnOfField(Q("PHOTO"));
    EXPECT_TRUE(photoColumn < 0 || !grid.Column(photoColumn).Visible);
    ASSERT_NE(form->FormView(), nullptr);
    photo = form->FormView()->findChild<TDataImageEditor*>(Q("Edit_PHOTO"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->InlinePicture().size(), QSize(5, 3));
    EXPECT_EQ(photo->InlinePicture().pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    EXPECT_EQ(photo->InlinePicture().size(), QSize(16, 16));
}

TEST_P(MDBrowserServer, ARefusedSaveKeepsTheEditsAndTheWindowWithTheServersReason) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    const int rows = goods.RecordCount();
    const QStringList before = Stored(DemoGoodsNode, "NAME");

    // The sellers may not add goods: the window does not offer it, the dataset refuses it on
    // any road, a client that lets it through anyway is refused by the server, and nothing the
    // user typed is lost.
    TQzDataSetsOrderItem* master = form->DoGetHandler()->DataSetsOrder().Find(&goods);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->HandledActions() & HandledAction(haInsert), 0u);
    goods.SetReadOnly(false);
    try {
        goods.Append();
        ADD_FAILURE() << "the form added goods for a seller";
    } catch (const EDatabaseError& refused) {
        EXPECT_EQ(refused.Message(), Q("Добавление записей в документ «Товары» запрещено."));
    }
    goods.BeforeInsert = nullptr;
    goods.Append();
    goods.FieldByName(Q("ID"))->SetValue(Variant(77));
    goods.FieldByName(Q("NAME"))->SetAsString(Q("Ластик"));
    goods.FieldByName(Q("CATEGORY"))->SetValue(Variant(1));
    goods.FieldByName(Q("UNIT"))->SetAsString(Q("шт"));
    goods.FieldByName(Q("PRICE"))->SetValue(Variant(15.0));
    goods.FieldByName(Q("QTY"))->SetValue(Variant(10));
    goods.FieldByName(Q("W"))->SetValue(Variant(2));
    goods.Post();
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    goods.Edit();
    goods.FieldByName(Q("NAME"))->SetAsString(Q("Ручка синяя"));

    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(form->Saving().SaveData());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.startsWith(RSMDBrowserSaveRefused.trimmed()))
            << answers.Requests()[0].Text.toStdString();
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_GT(goods.GetChangeCount(), 0);
    EXPECT_EQ(goods.RecordCount(), rows + 1);
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(77)));
    EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Q("Ластик"));
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Q("Ручка синяя"));
    EXPECT_EQ(Stored(DemoGoodsNode, "NAME"), before);

    // Closing asks about the edits; staying keeps them.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Отмена"))});
        form->close();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserSaveChanges);
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_GT(goods.GetChangeCount(), 0);
}

// A value the document needs, missing or outside its constraint, is refused in the form with one
// message naming the field: the record stays in edit and nothing is stored.
TEST_P(MDBrowserServer, AMissingOrBadValueIsRefusedInTheFormNamingItsField) {
    const struct {
        const char* what;
        TGUID node;
        std::function<void(TQzADOClientDataSet&)> enter;
        const char* message;
        const char* stored;
    } cases[] = {
        {"the goods' name cleared", DemoGoodsNode,
         [](TQzADOClientDataSet& rows) {
             ASSERT_TRUE(rows.Locate(Q("ID"), Variant(1)));
             rows.Edit();
             rows.FieldByName(Q("NAME"))->SetAsString(QString());
         },
         "«Товары»: Поле 'Наименование' должно иметь значение (запись ", "NAME"},
        {"a receipt line without its key", DemoReceiptsNode,
         [](TQzADOClientDataSet& rows) {
             rows.Append();
             EXPECT_EQ(rows.FieldByName(Q("ID"))->AsString().size(), 38) << "a new line gets its key";
             rows.FieldByName(Q("ID"))->SetAsString(QString());
             rows.FieldByName(Q("GOODS"))->SetValue(Variant(3));
             rows.FieldByName(Q("QTY"))->SetValue(Variant(5));
         },
         "«Поступления»: Поле 'Код' должно иметь значение (запись ", "QTY"},
        {"an order of no goods", DemoOrdersNode,
         [](TQzADOClientDataSet& rows) {
             rows.First();
             rows.Edit();
             rows.FieldByName(Q("QTY"))->SetValue(Variant(0));
         },
         "Количество должно быть больше нуля", "QTY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = Stored(c.node, c.stored);
        TfrmMDBrowser* form = Open(c.node);
        ASSERT_NE(form, nullptr);
        TQzADOClientDataSet& rows = form->cdsMDBrowser();
        c.enter(rows);
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
            EXPECT_FALSE(form->Saving().SaveData());
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_TRUE(answers.Requests()[0].Text.contains(Q(c.message)))
                << answers.Requests()[0].Text.toStdString();
        }
        EXPECT_TRUE(rows.State() == TDataSetState::dsEdit || rows.State() == TDataSetState::dsInsert);
        EXPECT_EQ(Stored(c.node, c.stored), before);
        rows.Cancel();
        CloseAll();
    }
}

// The sellers change the goods but neither add nor remove them: every road to those changes is
// refused in the form, naming the document, before anything reaches the server.
TEST_P(MDBrowserServer, WhatTheRoleForbidsIsRefusedOnEveryRoadBeforeAnyCall) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    const QStringList before = Stored(DemoGoodsNode, "NAME");
    const QString added = Q("Добавление записей в документ «Товары» запрещено.");
    const QString removed = Q("Удаление записей документа «Товары» запрещено.");
    const struct {
        const char* road;
        std::function<void()> take;
        QString refusal;
    } roads[] = {
        {"the dataset's insert (scripts)", [&] { goods.Insert(); }, added},
        {"the dataset's append (paste, import)", [&] { goods.Append(); }, added},
        {"the dataset's delete (scripts)", [&] { goods.Delete(); }, removed},
        {"the check before a delete is confirmed (Ctrl+Del in the grid)", [&] { goods.CheckDeleteAllowed(); },
         removed},
    };
    // The commands are not offered at all.
    const TQzDataSetsOrderItem* master = form->DoGetHandler()->DataSetsOrder().Find(&goods);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->HandledActions() & (HandledAction(haInsert) | HandledAction(haDelete)), 0u);
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        goods.First();
        try {
            road.take();
            ADD_FAILURE() << "not refused";
        } catch (const EDatabaseError& refused) {
            EXPECT_EQ(refused.Message(), road.refusal);
        }
        EXPECT_EQ(goods.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(goods.GetChangeCount(), 0);
    }
    EXPECT_EQ(Stored(DemoGoodsNode, "NAME"), before);
}

TEST_P(MDBrowserServer, TheCustomersOpenReadOnlyForTheSellers) {
    TfrmMDBrowser* form = Open(DemoCustomersNode);
    ASSERT_NE(form, nullptr);
    form->show();
    EXPECT_TRUE(form->BrowserReadOnly);
    EXPECT_TRUE(form->cdsMDBrowser().ReadOnly());
    EXPECT_FALSE(form->dgrMDBrowser()->EditingEnabled());
    EXPECT_GT(form->cdsMDBrowser().RecordCount(), 0);
}

// The details' rows set aside under another master record count as pending: reading the rows
// again asks first, and "Нет" drops them (they never reach the server).
TEST_P(MDBrowserServer, RowsSetAsideUnderAnotherMasterRecordAreAskedAboutBeforeReopening) {
    TMDTableNode& customers = Node(DemoCustomersNode);
    // The sellers' read-only view of the customers is left out: the orders are added here.
    if (TQzParam* readOnly = customers.Params()->FindParam(Q("_MDBrowserReadOnly_")))
        customers.Params()->RemoveParam(readOnly);
    TfrmMDBrowser* form = Open(DemoCustomersNode);
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& master = form->cdsMDBrowser();
    ASSERT_GE(form->Items().Count(), 2);
    TQzADOClientDataSet& orders = *form->Items().GetItem(1)->DataSet();
    ASSERT_TRUE(master.Locate(Q("ID"), Variant(1)));
    ASSERT_TRUE(orders.Active());
    orders.Append();
    orders.FieldByName(Q("ID"))->SetValue(Variant(501));
    orders.FieldByName(Q("GOODS"))->SetValue(Variant(4));
    orders.FieldByName(Q("QTY"))->SetValue(Variant(2));
    orders.FieldByName(Q("ORDER_DATE"))->SetValue(Variant::FromDate(45000));
    orders.Post();
    ASSERT_TRUE(master.Locate(Q("ID"), Variant(2)));
    EXPECT_EQ(master.GetChangeCount(), 0);
    EXPECT_TRUE(form->Saving().HasPendingChanges())
        << "the order set aside under the first customer is pending";

    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        form->ReOpen();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserSaveChanges);
    }
    EXPECT_FALSE(form->Saving().HasPendingChanges());
    ASSERT_TRUE(master.Active());
    EXPECT_FALSE(Stored(DemoOrdersNode, "QTY").join(u'|').contains(Q("501:")));

    // The console's refresh asks the same; "Да" saves the order set aside with the master's apply.
    ASSERT_TRUE(master.Locate(Q("ID"), Variant(1)));
    ASSERT_TRUE(orders.Active());
    orders.Append();
    orders.FieldByName(Q("ID"))->SetValue(Variant(502));
    orders.FieldByName(Q("GOODS"))->SetValue(Variant(4));
    orders.FieldByName(Q("QTY"))->SetValue(Variant(3));
    orders.FieldByName(Q("ORDER_DATE"))->SetValue(Variant::FromDate(45000));
    orders.Post();
    ASSERT_TRUE(master.Locate(Q("ID"), Variant(3)));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        form->DoGetHandler()->DoActionExecute(actRefresh);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserSaveChanges);
    }
    EXPECT_FALSE(form->Saving().HasPendingChanges());
    EXPECT_TRUE(Stored(DemoOrdersNode, "QTY").contains(Q("502:3")));
}

// "_AppendMode_": the window opens on a new row, which survives the rest of the opening, with
// the goods' navigator of folders and without it.
TEST_P(MDBrowserServer, TheAppendModeOpensTheWindowOnANewRow) {
    TQzParams params;
    params
        .CreateParamEx(TFieldType::ftString, Q("_AppendMode_"), QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(Q("1"));
    for (const bool navigator : {true, false}) {
        SCOPED_TRACE(navigator ? "with the navigator" : "without the navigator");
        if (!navigator) WithoutGoodsNavigator();
        // The sellers change the goods but do not add them: their window browses, unasked.
        TQzDialogAnswerScope noBoxes(std::vector<TQzDialogAnswer>{});
        TfrmMDBrowser* form = Open(DemoGoodsNode, &params);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->AppendMode);
        form->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->cdsMDBrowser().Active());
        EXPECT_EQ(form->cdsMDBrowser().State(), TDataSetState::dsBrowse);
        form->close();
    }
    // The orders they do add: the window opens on a new row, the stored rows there too.
    TfrmMDBrowser* orders = Open(DemoOrdersNode, &params);
    ASSERT_NE(orders, nullptr);
    orders->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(orders->cdsMDBrowser().State(), TDataSetState::dsInsert);
    EXPECT_GT(orders->cdsMDBrowser().RecordCount(), 0);
    orders->cdsMDBrowser().Cancel();
    orders->close();

    // Without it the window browses.
    TfrmMDBrowser* plain = Open(DemoGoodsNode);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->cdsMDBrowser().State(), TDataSetState::dsBrowse);
}

// The administrator's browser of the categories with the page of their goods: a linked item run
// from a column of that page gets a live field of the page, although the pending updates applied
// before the run read the page's rows again.
struct MDBrowserAdminServer : MDBrowserServer {
    void SetUp() override { StartSite(GetParam(), Q("admin")); }
};

struct RunCatchingContents : FakeContents {
    using FakeContents::FakeContents;
    std::function<void(const TGUID& nodeID, TQzParams* params)> onRun;
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override {
        if (onRun) onRun(nodeID, params);
        return FakeContents::RunNodeByID(nodeID, contentsID, params, formStyle, paramsMode);
    }
};

TEST_P(MDBrowserAdminServer, ALinkedPagesCustomEditorGetsALiveFieldOfThePage) {
    auto catching = std::make_shared<RunCatchingContents>(log);
    catching->nodes = contents->nodes;
    ContentsInterface = catching;
    TfrmMDBrowser* form = Open(DemoCategoryCardNode);
    ASSERT_NE(form, nullptr);
    form->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->cdsMDBrowser().Locate(Q("ID"), Variant(7)));
    ASSERT_NE(form->FormView()->PgControl(), nullptr);
    form->FormView()->PgControl()->setCurrentWidget(form->findChild<QWidget*>(Q("tshLinkedItem1")));
    QCoreApplication::processEvents();
    ASSERT_EQ(form->Items().Count(), 2);
    TDataSet& goods = *form->Items().GetItem(1)->DataSet();
    ASSERT_TRUE(goods.Active());
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(2)));

    bool ran = false;
    TField* field = nullptr;
    int rowID = 0;
    catching->onRun = [&](const TGUID& nodeID, TQzParams* params) {
        if (nodeID != DemoPickCategoryNode) return;
        ran = true;
        const TQzParam* param = params->FindParam(Q("_MDBrowserCurField_"));
        field =
            param && param->Value().IsObject() ? dynamic_cast<TField*>(param->Value().ToObject()) : nullptr;
        if (field && field->DataSet() && field->DataSet()->Active())
            rowID = field->DataSet()->FieldByName(Q("ID"))->AsInteger();
    };
    TMDTableNode& goodsNode = Node(DemoCategoryGoodsNode);
    TMDGridColumnSender button(nullptr, &goods, Q("CATEGORY"), goodsNode.Columns()->ItemByName(Q("CATEGORY")),
                               false);
    form->DoCustomEditor(&button, 0);
    ASSERT_TRUE(ran) << log.join(u'\n').toStdString();
    ASSERT_NE(field, nullptr) << "the page's field is alive when the picker opens";
    EXPECT_EQ(field, goods.FindField(Q("CATEGORY")));
    EXPECT_EQ(rowID, 2);
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserAdminServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserAdminServer, ::testing::Values(TSqlEngine::PostgreSQL));

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
