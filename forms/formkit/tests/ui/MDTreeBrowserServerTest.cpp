// The tree browser on a demo site of the test's own (the real ServerHost, the administrator
// logged in), opened from the catalog node "Дерево категорий" as the console opens a ".class"
// module: the categories nest by PARENTID in the order of SORTNO; a sub-tree moved a level up is
// saved at once and reads back with its children; several categories deleted after one question
// go with their sub-categories and are saved and read back; the section picker and the navigator
// choose the rows; a node that names no table opens nothing and says why.

#include "formkit/MDLookupDialog.h"
#include "formkit/frmMDTreeBrowser.h"

#include "FormKitSite.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBTreeList.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <formrun/MDNodeRunner.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

struct MDTreeBrowserServer : ::testing::TestWithParam<TSqlEngine>, FormKitSite {
    std::shared_ptr<FakeContents> contents = std::make_shared<FakeContents>(log);

    void SetUp() override {
        // The administrator logs in without choosing a profile: he works with the server's own
        // catalog, where the categories may be deleted.
        StartSite(GetParam());
        if (HasFatalFailure() || IsSkipped()) return;
        LogIn(Q("admin"), AdminPassword);
        if (HasFatalFailure()) return;
        RegisterMDFormClass(FormClassOf<TfrmMDTreeBrowser>(MDTreeBrowserFormClassName),
                            MDBrowserFormClassName);
        UseDemoCatalog(contents);
    }

    void TearDown() override {
        CloseForms();
        ContentsInterface.reset();
        UnRegisterMDFormClass(MDTreeBrowserFormClassName);
        session.EndSession(HasFailure());
    }

    // The module node run as the console runs a ".class" module; the form it opened.
    TfrmMDTreeBrowser* Open(TCustomQzDocumentNode& node) {
        return qobject_cast<TfrmMDTreeBrowser*>(RunModule(node));
    }

    // The categories the server holds now, "ID:PARENTID:SORTNO" in key order.
    QStringList Stored() {
        auto& table = dynamic_cast<TMDTableNode&>(Node(DemoCategoriesNode));
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(&broker);
        rows.SetProviderName(table.GetValidProviderName());
        rows.Open();
        rows.SetSort(Q("ID"));
        QStringList values;
        for (rows.First(); !rows.Eof(); rows.Next())
            values << QStringList{rows.FieldByName(Q("ID"))->AsString(),
                                  rows.FieldByName(Q("PARENTID"))->AsString(),
                                  rows.FieldByName(Q("SORTNO"))->AsString()}
                          .join(u':');
        rows.Close();
        return values;
    }

    // The names under a node of the tree, in the tree's order.
    static QStringList Names(TfrmMDTreeBrowser& form, const QModelIndex& parent = QModelIndex()) {
        TDataSetTreeModel* model = form.trvMDView()->Model();
        const int name = form.trvMDView()->Columns().OfField(Q("NAME"));
        QStringList result;
        for (int r = 0; r < model->rowCount(parent); ++r)
            result << model->data(model->index(r, name, parent)).toString();
        return result;
    }

    static QModelIndex IndexOfKey(TfrmMDTreeBrowser& form, int key) {
        TDataSet& rows = form.cdsMDBrowser();
        const TField* id = rows.FieldByName(Q("ID"));
        for (int r = 0; r < rows.RecordCount(); ++r)
            if (rows.FieldValueAt(r, id).ToInt() == key) return form.trvMDView()->Model()->IndexOfRecord(r);
        return {};
    }
};

TEST_P(MDTreeBrowserServer, TheCategoryTreeOpensAndSavesAMovedSubtreeAndADeletionOfSeveralRows) {
    // Folders and documents drawn with their images.
    Node(DemoCategoryTreeNode)
        .Params()
        ->CreateParamEx(TFieldType::ftString, Q("PaintStyle"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetAsString(Q("1"));
    TfrmMDTreeBrowser* form = Open(Node(DemoCategoryTreeNode));
    ASSERT_NE(form, nullptr);
    form->show();
    form->trvMDView()->expandAll();
    EXPECT_FALSE(form->trvMDView()->grab().isNull());
    EXPECT_EQ(form->windowTitle(), Q("Дерево категорий"));
    TQzADOClientDataSet& rows = form->cdsMDBrowser();
    ASSERT_TRUE(rows.Active());
    EXPECT_EQ(rows.RecordCount(), 13);
    EXPECT_EQ(Names(*form), (QStringList{Q("Канцелярия"), Q("Бумага"), Q("Оргтехника")}));
    EXPECT_EQ(Names(*form, IndexOfKey(*form, 2)),
              (QStringList{Q("Тетради"), Q("Бумага для принтеров"), Q("Бумага для заметок")}));
    EXPECT_TRUE(form->TreeAction(mtaMoveUp)->isVisible()) << "the tree has a sort field";
    EXPECT_TRUE(form->TreeAction(mtaNewRec)->isEnabled());

    // "Ручки" with its two sub-categories goes a level up: last under "Канцелярия", at once.
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(6)));
    form->UpdateRowActions();
    ASSERT_TRUE(form->TreeAction(mtaDecrLevel)->isEnabled());
    form->TreeAction(mtaDecrLevel)->trigger();
    EXPECT_EQ(rows.GetChangeCount(), 0) << "the move was saved in its own apply";
    const QStringList moved = Stored();
    EXPECT_TRUE(moved.contains(Q("6:1:2"))) << moved.join(u'|').toStdString();
    EXPECT_TRUE(moved.contains(Q("7:4:0"))) << "the sibling left behind is renumbered";
    EXPECT_TRUE(moved.contains(Q("12:6:0")) && moved.contains(Q("13:6:1"))) << "the children went along";

    // A sub-category under "Бумага для принтеров", saved: deleting its parent takes it along.
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(10)));
    form->AddNewNode(true);
    rows.FieldByName(Q("ID"))->SetAsInteger(14);
    rows.FieldByName(Q("NAME"))->SetAsString(Q("Бумага А3"));
    rows.Post();
    ASSERT_TRUE(form->Saving().SaveData());
    EXPECT_TRUE(Stored().contains(Q("14:10:0")));

    // Two paper sub-categories selected and deleted after one question, then saved: the one
    // with a sub-category goes with it.
    form->trvMDView()->expandAll();
    QItemSelectionModel* selection = form->trvMDView()->selectionModel();
    selection->clearSelection();
    for (int key : {10, 11})
        selection->select(IndexOfKey(*form, key), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        form->DeleteSelectedRows();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDTreeDeleteSelected);
    }
    EXPECT_EQ(rows.RecordCount(), 11);
    EXPECT_TRUE(form->Saving().SaveData());
    const QStringList saved = Stored();
    EXPECT_EQ(saved.size(), 11);
    EXPECT_FALSE(saved.contains(Q("10:2:1")) || saved.contains(Q("11:2:2")) || saved.contains(Q("14:10:0")))
        << saved.join(u'|').toStdString();

    // Read back: the tree shows what the server holds.
    form->ReOpen();
    ASSERT_TRUE(rows.Active());
    EXPECT_EQ(Names(*form, IndexOfKey(*form, 1)),
              (QStringList{Q("Письменные принадлежности"), Q("Настольные принадлежности"), Q("Ручки")}));
    EXPECT_EQ(Names(*form, IndexOfKey(*form, 6)), (QStringList{Q("Шариковые ручки"), Q("Гелевые ручки")}));
    EXPECT_EQ(Names(*form, IndexOfKey(*form, 2)), QStringList{Q("Тетради")});
}

TEST_P(MDTreeBrowserServer, TheNavigatorsFocusedFolderChoosesTheRows) {
    TCustomQzDocumentNode& tree = Node(DemoCategoryTreeNode);
    tree.Params()->FindParam(Q("MDNode"))->SetAsString(GUIDToString(DemoGoodsNode));
    tree.Params()->RemoveParam(tree.Params()->FindParam(Q("SortFieldName")));
    tree.Params()
        ->CreateParamEx(TFieldType::ftString, Q("NavProvider"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetAsString(dynamic_cast<TMDTableNode&>(Node(DemoCategoriesNode)).GetValidProviderName());
    tree.Params()
        ->CreateParamEx(TFieldType::ftString, Q("PaintStyle"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetAsString(Q("1"));
    TfrmMDTreeBrowser* form = Open(tree);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->trvNav(), nullptr);
    TDataSet* folders = form->trvNav()->DataSource()->DataSet();
    ASSERT_TRUE(folders->Active());
    EXPECT_EQ(form->trvNav()->Model()->rowCount(), 3) << "the top categories";

    // The folders' pictures follow the tree's rule: closed and open folders, documents.
    TQzDBTreeList& nav = *form->trvNav();
    const auto recordOf = [folders](int id) {
        for (int r = 0; r < folders->RecordCount(); ++r)
            if (folders->FieldValueAt(r, folders->FieldByName(Q("ID"))).ToInt() == id) return r;
        return -1;
    };
    EXPECT_EQ(form->RowImage(nav, recordOf(1), false), 0) << "a collapsed folder";
    EXPECT_EQ(form->RowImage(nav, recordOf(1), true), 1) << "a focused folder";
    nav.expand(nav.Model()->IndexOfRecord(recordOf(1)));
    EXPECT_EQ(form->RowImage(nav, recordOf(1), false), 1) << "an expanded folder";
    EXPECT_EQ(form->RowImage(nav, recordOf(5), false), 2) << "a category without sub-categories";
    form->show();
    EXPECT_FALSE(nav.grab().isNull());
    const auto treeID = [form] { return form->EnterParams().FindParam(Q("pTreeID"))->AsString(); };
    EXPECT_EQ(treeID(), folders->FieldByName(Q("ID"))->AsString()) << "the folder focused at opening";
    ASSERT_TRUE(folders->Locate(Q("ID"), Variant(6)));
    EXPECT_EQ(treeID(), Q("6"));
    EXPECT_TRUE(form->cdsMDBrowser().Active());
}

TEST_P(MDTreeBrowserServer, TheSectionPickerChoosesTheSubtreeAndAsksOnceAboutUnsavedChanges) {
    TfrmMDTreeBrowser* form = Open(Node(DemoCategorySectionTreeNode));
    ASSERT_NE(form, nullptr);
    QComboBox* picker = form->SectionPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->maxVisibleItems(), 15);
    QStringList sections;
    for (int i = 0; i < picker->count(); ++i)
        sections << picker->itemText(i) + u'=' + picker->itemData(i).toString();
    sections.sort();
    EXPECT_EQ(sections, (QStringList{Q("Бумага=2"), Q("Канцелярия=1"), Q("Оргтехника=3")}));
    TQzADOClientDataSet& rows = form->cdsMDBrowser();
    ASSERT_TRUE(rows.Active());
    EXPECT_TRUE(form->trvMDView()->Model()->SmartLoad());
    const auto section = [picker](const char* id) { return picker->findData(Q(id)); };
    // The first section's rows: the section's own category at the top, the rest under it.
    const QString first = picker->itemData(0).toString();
    const QString top = Names(*form).value(0);
    EXPECT_EQ(Names(*form).size(), 1);
    EXPECT_EQ(top, picker->itemText(0));
    EXPECT_EQ(form->EnterParams().FindParam(Q("pTreeID"))->AsString(), first);

    // "Бумага": its four categories; a rename left unsaved and the answer "Нет" loses it.
    {
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        picker->setCurrentIndex(section("2"));
        for (const TQzDialogRequest& request : answers.Requests())
            ADD_FAILURE() << "asked without changes: " << request.Text.toStdString();
    }
    EXPECT_EQ(rows.RecordCount(), 4);
    EXPECT_EQ(Names(*form, IndexOfKey(*form, 2)),
              (QStringList{Q("Тетради"), Q("Бумага для принтеров"), Q("Бумага для заметок")}));
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(8)));
    rows.Edit();
    rows.FieldByName(Q("NAME"))->SetAsString(Q("Тетради школьные"));
    rows.Post();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        picker->setCurrentIndex(section("3"));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserSaveChanges);
    }
    EXPECT_EQ(rows.RecordCount(), 2) << "Оргтехника and its consumables";
    EXPECT_EQ(rows.GetChangeCount(), 0);

    // Back to "Бумага": the rename was lost; made again and answered "Да", it is saved.
    picker->setCurrentIndex(section("2"));
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(8)));
    EXPECT_EQ(rows.FieldByName(Q("NAME"))->AsString(), Q("Тетради"));
    rows.Edit();
    rows.FieldByName(Q("NAME"))->SetAsString(Q("Тетради школьные"));
    rows.Post();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        picker->setCurrentIndex(section("1"));
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_EQ(rows.RecordCount(), 7) << "Канцелярия with its six categories";
    picker->setCurrentIndex(section("2"));
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(8)));
    EXPECT_EQ(rows.FieldByName(Q("NAME"))->AsString(), Q("Тетради школьные"));
}

TEST_P(MDTreeBrowserServer, ANodeThatNamesNoTableOpensNothingAndSaysWhy) {
    TCustomQzDocumentNode& tree = Node(DemoCategoryTreeNode);
    tree.Params()->FindParam(Q("MDNode"))->SetAsString(GUIDToString(DemoMovieNode));
    try {
        Open(tree);
        ADD_FAILURE() << "a form was made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), RSMDTreeNoTableNode.arg(GUIDToString(DemoMovieNode)));
    }
    EXPECT_EQ(modules.back()->GetForm(), nullptr);
}

TEST_P(MDTreeBrowserServer, AColumnsDictionaryFillsItAndKeepsItsGridForTheSameDictionary) {
    // The goods as a tree (no parent key: every row at the top), their category from its dictionary.
    TCustomQzDocumentNode& tree = Node(DemoCategoryTreeNode);
    tree.Params()->FindParam(Q("MDNode"))->SetAsString(GUIDToString(DemoGoodsNode));
    tree.Params()->RemoveParam(tree.Params()->FindParam(Q("SortFieldName")));
    TfrmMDTreeBrowser* form = Open(tree);
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    ASSERT_TRUE(goods.Active());
    EXPECT_EQ(form->trvMDView()->Model()->rowCount(), goods.RecordCount());
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    TField* category = goods.FieldByName(Q("CATEGORY"));
    EXPECT_EQ(category->AsInteger(), 6);

    TMDLookupDialog* dialog = form->LookupDialog();
    QStringList seen;
    TMDLookupDialog::Runner() = [&seen](TMDLookupDialog& shown) {
        TDataSet* rows = shown.LookupDataSet();
        seen << QString::number(rows->FieldByName(Q("ID"))->AsInteger());
        // Typing narrows the rows within the dictionary's own filter; emptying gives it back.
        const int all = rows->RecordCount();
        shown.FilterBox()->setText(Q("ручк"));
        seen << QString::number(rows->RecordCount());
        shown.FilterBox()->setText(Q("'"));
        seen << QString::number(rows->RecordCount());
        shown.ClearFilter();
        if (rows->RecordCount() != all) seen << Q("not restored");
        rows->Locate(Q("ID"), Variant(13));
        return int(QDialog::Accepted);
    };
    const auto reset = qScopeGuard([] { TMDLookupDialog::Runner() = nullptr; });
    EXPECT_TRUE(form->CallLookupDictByField(&goods, category, 0));
    EXPECT_EQ(category->AsInteger(), 13) << "the chosen category's key";
    EXPECT_EQ(dialog->FieldChooser()->currentData().toString().toUpper(), Q("NAME"));
    // The first open showed the current category; "ручк" matched the two pen sub-categories (the
    // filter tells letter case apart); a quote typed matched nothing and did no harm.
    EXPECT_EQ(seen, (QStringList{Q("6"), Q("2"), Q("0")}));
    EXPECT_EQ(dialog->GridBuilds(), 1);

    // The same dictionary again: its grid is kept.
    seen.clear();
    EXPECT_TRUE(form->CallLookupDictByField(&goods, category, 0));
    EXPECT_EQ(dialog->GridBuilds(), 1);
    EXPECT_EQ(seen.value(0), Q("13")) << "the dictionary opens at the field's category";
    goods.Post();
    // Clearing posts at once: goods must have a category, so the dataset refuses and the row
    // keeps its edit for the user to correct or cancel.
    EXPECT_THROW(form->CallLookupDictByField(&goods, category, 1), Exception);
    EXPECT_TRUE(category->IsNull());
    goods.Cancel();
    EXPECT_EQ(category->AsInteger(), 13);
    goods.CancelUpdates();
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDTreeBrowserServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDTreeBrowserServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
