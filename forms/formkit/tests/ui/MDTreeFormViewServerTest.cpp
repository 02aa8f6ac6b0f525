// Beside the tree of "Дерево категорий", on a demo site of the test's own (the real ServerHost,
// the administrator logged in): the record form of the focused category and the page of its
// goods, which reads its rows only when it first shows and follows the category after that; a
// service item listening to the save with ActionStop keeps the save from happening (the edit
// stays pending); a service item whose availability condition is false on the row shows its
// message and does not run; with CheckHasChildren a service item is off on a row with children.
// And the goods page's category button: the tree picker it runs writes a category without
// sub-categories into the goods row, which is saved with the tree.

#include "formkit/frmMDTreeBrowser.h"
#include "formkit/frmMDTreeSelector.h"

#include "FormKitSite.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <coreui/ActnList.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBTreeList.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <formrun/DocFormView.h>
#include <formrun/MDGridColumns.h>
#include <formrun/MDNodeRunner.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>
#include <widgets/DataEditors.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Runs the category tree and its picker against a live demo server, on SQLite and on PostgreSQL,
// and compares what the forms show with what the server has stored. A test edits the demo
// catalog's nodes where it needs to, then opens a form with Open() or OpenTree(), moves the
// datasets' cursors and reads the widgets. Stored() asks the server through a dataset of its own,
// so edits still pending in a form don't appear in it. Linked nodes run through `contents`, whose
// log Runs() counts. The modules live until TearDown(), so the catalogs whose nodes they were
// opened from must outlive them.
struct MDTreeFormView : ::testing::TestWithParam<TSqlEngine>, FormKitSite {
    std::vector<std::unique_ptr<TQzContents>> earlierCatalogs; // the nodes of forms still open
    // The category picker opens as the console opens it, while the linked item that runs it waits.
    std::shared_ptr<WaitingContents> contents = std::make_shared<WaitingContents>(log, DemoPickCategoryNode);

    // An ASSERT inside StartSite() or LogIn() only leaves that helper, so the result is checked
    // after each call. The form classes are registered before a test can open a node, because
    // modules find them by name.
    void SetUp() override {
        StartSite(GetParam());
        if (HasFatalFailure() || IsSkipped()) return;
        LogIn(Q("admin"), AdminPassword);
        if (HasFatalFailure()) return;
        RegisterMDFormClass(FormClassOf<TfrmMDTreeBrowser>(MDTreeBrowserFormClassName),
                            MDBrowserFormClassName);
        // The picker is registered as a plain form class, the tree browser above as a descendant
        // of the browser class; TearDown() uses the matching unregister call for each.
        RegisterFormClass(FormClassOf<TfrmMDTreeSelector>(MDTreeSelectorFormClassName));
        UseDemoCatalog(contents);
    }

    // GoogleTest calls this even when SetUp() returned early or skipped, so the steps may find no
    // forms and no registered classes. The forms go first, while their catalog, form classes and
    // session still exist; the session ends last.
    void TearDown() override {
        CloseForms();
        ContentsInterface.reset();
        UnRegisterFormClass(MDTreeSelectorFormClassName);
        UnRegisterMDFormClass(MDTreeBrowserFormClassName);
        session.EndSession(HasFailure());
    }
    // The lookup goes through the current `catalog`, so after a test has replaced the catalog this
    // gives the new card. A node of another type throws std::bad_cast instead of giving null.
    TMDTableNode& Card() { return dynamic_cast<TMDTableNode&>(Node(DemoCategoryCardNode)); }

    // The module node run as the console runs a ".class" module; the form it opened, shown.
    // `shown` gets the messages of the opening; without it any message is a failure.
    template <class TForm>
    TForm* Open(TCustomQzDocumentNode& node, const TQzParams* params = nullptr,
                QStringList* shown = nullptr) {
        // The last argument has RunModule() show the form and process events before it returns.
        // The cast gives null both when no form opened and when it is of another class, so callers
        // check the result before using it.
        return qobject_cast<TForm*>(RunModule(node, params, shown, true));
    }
    TfrmMDTreeBrowser* OpenTree() { return Open<TfrmMDTreeBrowser>(Node(DemoCategoryTreeNode)); }

    // A service item of the categories' card: not on the form, run by "Сервис".
    TMDLinkedItem& AddServiceItem(const TGUID& target, const char* caption) {
        // The item's ID is the GUID of the node it runs, which lets a test pass the same target to
        // Runs(). The reference returned is for further settings, such as the action listened to
        // or the availability condition.
        auto* item = static_cast<TMDLinkedItem*>(Card().LinkedItems()->Add());
        item->SetID(target);
        item->SetCaption(Q(caption));
        item->SetShowOnForm(false);
        return *item;
    }

    int Runs(const TGUID& target) const {
        // Counts the log entries that contain this text. Nothing in these tests clears the log, so
        // the count covers all forms opened so far in the test, not just the latest one.
        return int(log.filter(Q("contents.run ") + GUIDToString(target)).size());
    }

    static QAction* ServiceAction(TfrmMDBrowser& form, const char* caption) {
        // The action list is looked up by object name. A form without one ends the loop at once
        // and gives null, as does a caption that doesn't match exactly.
        auto* actions = form.findChild<TActionList*>(Q("ServiceActions"));
        for (int i = 0; actions && i < actions->ActionCount(); ++i)
            if (actions->Actions(i)->text() == Q(caption)) return actions->Actions(i);
        return nullptr;
    }

    static QString Shown(TDataEditor& editor) {
        // An editor hands back either text or a typed value, and IsText tells which of the two is
        // filled.
        const TDataEditValue value = editor.Value();
        return value.IsText ? value.Text : value.Value.ToString();
    }

    static QStringList Values(TDataSet& rows, const char* field) {
        // Sorting makes the result independent of the order the server returns rows in; it sorts
        // as text, so "10" would come before "2". The walk moves the dataset's cursor and doesn't
        // put it back: a test that cares about the current row has to position it again
        // afterwards.
        QStringList values;
        for (rows.First(); !rows.Eof(); rows.Next())
            values << rows.FieldByName(Q(field))->AsString();
        values.sort();
        return values;
    }

    // A value the server holds now.
    QString Stored(const TGUID& node, const char* field, int id) {
        auto& table = dynamic_cast<TMDTableNode&>(Node(node));
        // A broker and dataset apart from the form's make this a fresh read of the server. An edit
        // that is posted in a form but not yet applied is therefore not seen here.
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(&broker);
        rows.SetProviderName(table.GetValidProviderName());
        // The goods are opened with the parameters of their own node; the categories are read
        // without any.
        if (node == DemoGoodsNode) {
            TQzParams params;
            params.Assign(*table.Params());
            rows.SetParams(params);
        }
        rows.Open();
        // The text for a missing row keeps it apart from a row whose field is empty, which gives
        // an empty string.
        const QString value =
            rows.Locate(Q("ID"), Variant(id)) ? rows.FieldByName(Q(field))->AsString() : Q("(нет записи)");
        rows.Close();
        return value;
    }
};

TEST_P(MDTreeFormView, TheGoodsPageReadsItsRowsWhenFirstShownAndFollowsTheCategory) {
    TfrmMDTreeBrowser* form = OpenTree();
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& categories = form->cdsMDBrowser();
    ASSERT_TRUE(categories.Active());
    // The tree's direct parent must be the splitter itself; in any other container the cast gives
    // null and the test stops here.
    auto* splitter = qobject_cast<QSplitter*>(form->trvMDView()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal) << "the record form stands beside the tree";
    EXPECT_FALSE(form->dgrMDBrowser()->isVisible()) << "the tree takes the grid's place";

    // The record form: the page "Категория" with the name, and the page of the goods.
    QTabWidget* pages = form->FormView()->PgControl();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_TRUE(pages->tabBar()->isVisible());
    EXPECT_EQ(pages->tabText(0), Q("Категория"));
    EXPECT_EQ(pages->tabText(1), Q("Товары категории"));
    // Item 0 is the form's own table, so the first linked page is item 1.
    ASSERT_EQ(form->Items().Count(), 2) << "the categories and their goods";
    TDataSet& goods = *form->Items().GetItem(1)->DataSet();
    EXPECT_FALSE(goods.Active()) << "read only when its tab shows";

    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(6)));
    QCoreApplication::processEvents();
    auto* name = form->findChild<TDataEditor*>(Q("Edit_NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Shown(*name), Q("Ручки"));
    // Moving to another category doesn't open the goods while their page is hidden; only the tab
    // switch below does.
    EXPECT_FALSE(goods.Active());
    // The page is found by its object name because its tab position varies: it is tab 1 here
    // behind "Категория", but tab 0 when the card shows no record form, under the same name.
    pages->setCurrentWidget(form->findChild<QWidget*>(Q("tshLinkedItem1")));
    QCoreApplication::processEvents();
    ASSERT_TRUE(goods.Active());
    EXPECT_EQ(Values(goods, "ID"), QStringList{Q("1")});

    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(2)));
    QCoreApplication::processEvents();
    // The page takes the goods of the category itself: category 2 gives only goods 4 here, while
    // the picker's pTreeID of 2, which takes in the sub-categories, gives 4 and 5.
    EXPECT_EQ(Values(goods, "ID"), QStringList{Q("4")}) << "the goods follow the category";
    EXPECT_EQ(Shown(*name), Q("Бумага"));
}

TEST_P(MDTreeFormView, AListenerWithActionStopKeepsTheSaveFromHappening) {
    // The listener is put on the card before the form opens, and the form then reports actSaveData
    // among the actions it listens for.
    TMDLinkedItem& listener = AddServiceItem(DemoOrdersJournalNode, "Проверка перед сохранением");
    listener.SetAction(actSaveData);
    listener.SetActionStop(true);
    TfrmMDTreeBrowser* form = OpenTree();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->LinkedPages().ListenActions().test(actSaveData));
    TQzADOClientDataSet& categories = form->cdsMDBrowser();
    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(7)));
    categories.Edit();
    categories.FieldByName(Q("NAME"))->SetAsString(Q("Карандаши и грифели"));
    categories.Post();
    {
        // Any message box is answered with Enter, so the test can't hang on one. Whether a box
        // appears is left open; what counts is that SaveData() returns false.
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        EXPECT_FALSE(form->Saving().SaveData());
    }
    EXPECT_EQ(Runs(DemoOrdersJournalNode), 1) << "the listener ran once";
    EXPECT_EQ(Stored(DemoCategoriesNode, "NAME", 7), Q("Карандаши")) << "nothing was saved";
    // This form stays open with its rename pending. CloseForms() answers "Нет" to a question to
    // save, so the edit is dropped at the end of the test.
    EXPECT_GT(categories.GetChangeCount(), 0) << "the edit waits for the user";

    // A listener of the new record stops it too: the tree gets no new row.
    TMDLinkedItem& newRows = AddServiceItem(DemoGoodsOrdersNode, "Проверка новой записи");
    newRows.SetAction(actNewRecord);
    newRows.SetActionStop(true);
    TfrmMDTreeBrowser* stopped = OpenTree();
    ASSERT_NE(stopped, nullptr);
    const int before = stopped->cdsMDBrowser().RecordCount();
    // The action goes through the form's event handler, the path on which listeners are asked.
    // Staying in dsBrowse with the same record count shows that no insert was even begun.
    stopped->DoGetHandler()->DoActionExecute(actNewRecord);
    EXPECT_EQ(Runs(DemoGoodsOrdersNode), 1);
    EXPECT_EQ(stopped->cdsMDBrowser().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(stopped->cdsMDBrowser().RecordCount(), before);
    newRows.SetActionStop(false);

    // Without the stop the same save goes through.
    listener.SetActionStop(false);
    // A newly opened form reads the row from the server, which still has the old name as checked
    // above, so the rename is made again before saving.
    TfrmMDTreeBrowser* again = OpenTree();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->cdsMDBrowser().Locate(Q("ID"), Variant(7)));
    again->cdsMDBrowser().Edit();
    again->cdsMDBrowser().FieldByName(Q("NAME"))->SetAsString(Q("Карандаши и грифели"));
    again->cdsMDBrowser().Post();
    EXPECT_TRUE(again->Saving().SaveData());
    EXPECT_EQ(Stored(DemoCategoriesNode, "NAME", 7), Q("Карандаши и грифели"));
}

TEST_P(MDTreeFormView, AFalseConditionShowsItsMessageAndFoldersWaitForCheckHasChildren) {
    TMDLinkedItem& guarded = AddServiceItem(DemoGoodsOrdersNode, "Заказы по разделу");
    // The condition is evaluated on the current row. Categories 12 and 13 are siblings under 6
    // with SORTNO 0 and 1, so it is false on the first and true on the second.
    guarded.SetAvlExpr(Q("SORTNO > 0"));
    guarded.SetAvlMsg(Q("Только для разделов после первого"));
    AddServiceItem(DemoOrdersJournalNode, "Журнал заказов").SetStandalone(true);
    // This parameter belongs to the tree's node, while the service items belong to the categories'
    // card; both must be set before the form opens.
    Node(DemoCategoryTreeNode)
        .Params()
        ->CreateParamEx(TFieldType::ftString, Q("CheckHasChildren"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetAsString(Q("1"));
    // Without the goods page the record form has one page, shown without tabs.
    Card().LinkedItems()->Delete(0);
    // Delete(0) took the goods page, the card's first linked item. The two service items were
    // added after it and remain.
    TfrmMDTreeBrowser* form = OpenTree();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->FormView()->PgControl(), nullptr);
    EXPECT_EQ(form->FormView()->PgControl()->count(), 1);
    EXPECT_FALSE(form->FormView()->PgControl()->tabBar()->isVisible());
    EXPECT_TRUE(form->CheckHasChildren());
    QAction* orders = ServiceAction(*form, "Заказы по разделу");
    QAction* journal = ServiceAction(*form, "Журнал заказов");
    ASSERT_TRUE(orders && journal);
    TQzADOClientDataSet& categories = form->cdsMDBrowser();

    // A folder: only the standalone item is offered.
    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(1)));
    // The update is called directly, so the check doesn't depend on when the form would refresh
    // its service actions by itself.
    form->UpdateServiceItems();
    EXPECT_FALSE(orders->isEnabled());
    EXPECT_TRUE(journal->isEnabled());

    // A category without sub-categories whose SORTNO is 0: offered, refused by its condition.
    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(12)));
    form->UpdateServiceItems();
    // A false condition doesn't disable the action. It is tested only when the action is
    // triggered, which is how the user gets to see the message.
    ASSERT_TRUE(orders->isEnabled());
    {
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        orders->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Только для разделов после первого"));
    }
    EXPECT_EQ(Runs(DemoGoodsOrdersNode), 0);

    // Its sibling after it: the condition holds and the item runs.
    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(13)));
    form->UpdateServiceItems();
    {
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        orders->trigger();
        // With SORTNO 1 the condition holds, so no box may appear. The run count below goes from 0
        // to 1.
        EXPECT_TRUE(answers.Requests().empty());
    }
    EXPECT_EQ(Runs(DemoGoodsOrdersNode), 1);

    // Without a message of its own the condition says the system's.
    guarded.SetAvlMsg(QString());
    // Row 12 is tried again in a new form, now with an empty message, so the refusal has to come
    // with the standard text.
    TfrmMDTreeBrowser* plain = OpenTree();
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->cdsMDBrowser().Locate(Q("ID"), Variant(12)));
    plain->UpdateServiceItems();
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    ServiceAction(*plain, "Заказы по разделу")->trigger();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, Q("Запуск сервиса запрещен"));
}

// The record form beside the tree places its controls itself, column by column.
TEST_P(MDTreeFormView, TheRecordFormLaysItsControlsOutByTheColumns) {
    // One layout case: `change` edits a fresh card before the form opens, `check` examines the
    // opened form together with the messages shown while opening, and `what` names the case in a
    // failure.
    struct Case {
        const char* what;
        std::function<void(TMDTableNode&)> change;
        std::function<void(TfrmMDTreeBrowser&, const QStringList& shown)> check;
    };
    // Gives null when the record form has no NAME editor, which is the expected result in the
    // "grid only" case; the other checks assert it before measuring.
    auto name = [](TfrmMDTreeBrowser& form) { return form.findChild<QWidget*>(Q("Edit_NAME")); };
    auto w = [](QWidget& editor) {
        // The unit for editor widths is a capital W in the font of the editor's parent, not of the
        // editor itself.
        return QFontMetrics(editor.parentWidget()->font()).horizontalAdvance(u'W');
    };
    auto right = [](QWidget& editor) {
        // The gap between the editor and its parent's right edge. QRect::right() is x + width - 1,
        // hence the final - 1: an editor at x 92 and 300 wide in a parent 400 wide has right()
        // 391, and 400 - 391 - 1 = 8.
        return editor.parentWidget()->width() - editor.geometry().right() - 1;
    };
    // The checks capture the helpers above by reference, which is sound because they run in the
    // loop of this same function. An ASSERT in a check leaves only that lambda, so the following
    // cases still run.
    const std::vector<Case> cases = {
        {"the columns name one page: a page control without tabs in the scroll box", [](TMDTableNode&) {},
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             QTabWidget* pages = form.FormView()->PgControl();
             ASSERT_NE(pages, nullptr);
             EXPECT_EQ(pages->objectName(), Q("Fields"));
             auto* scroll = form.findChild<QWidget*>(Q("MDTreeBrowserFormScroll"));
             ASSERT_NE(scroll, nullptr);
             EXPECT_TRUE(scroll->isAncestorOf(pages));
             ASSERT_NE(name(form), nullptr);
             EXPECT_TRUE(pages->widget(0)->isAncestorOf(name(form)));
             auto* label = form.findChild<QLabel*>(Q("Label_NAME"));
             ASSERT_NE(label, nullptr);
             EXPECT_EQ(label->x(), 8);
             EXPECT_EQ(name(form)->y(), 8);
             // The 14 pixels are the label's left margin of 8 plus a gap of 6 after its text: a
             // caption 90 pixels wide puts the editor at x = 104.
             EXPECT_EQ(name(form)->x(),
                       QFontMetrics(name(form)->parentWidget()->font()).horizontalAdvance(Q("Наименование")) +
                           14);
         }},
        {"no page names: no page control, and the goods page meant for it is not shown",
         [](TMDTableNode& card) { card.Columns()->ItemByName(Q("NAME"))->SetStrProp(csPageName, QString()); },
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             // Clearing the page name of NAME alone removes the page control, and with it the
             // place where the goods page would stand. The editor then sits in the scroll box
             // without a page.
             EXPECT_EQ(form.FormView()->PgControl(), nullptr);
             auto* scroll = form.findChild<QWidget*>(Q("MDTreeBrowserFormScroll"));
             ASSERT_TRUE(scroll && name(form));
             EXPECT_TRUE(scroll->isAncestorOf(name(form)));
             EXPECT_EQ(form.findChild<QWidget*>(Q("tshLinkedItem1")), nullptr);
         }},
        {"Width 12: twelve W",
         [](TMDTableNode& card) { card.Columns()->ItemByName(Q("NAME"))->SetWidth(12); },
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             ASSERT_NE(name(form), nullptr);
             EXPECT_EQ(name(form)->width(), 12 * w(*name(form)));
         }},
        {"Width -1: up to the right edge, following the form",
         [](TMDTableNode& card) { card.Columns()->ItemByName(Q("NAME"))->SetWidth(-1); },
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             ASSERT_NE(name(form), nullptr);
             EXPECT_EQ(right(*name(form)), 8);
             const int before = name(form)->width();
             form.resize(form.width() + 120, form.height());
             QCoreApplication::processEvents();
             EXPECT_EQ(right(*name(form)), 8);
             // The tree and the record form share a splitter, so how much of the extra 120 pixels
             // reaches the editor isn't fixed. The check asks only that it grows while its right
             // margin stays 8.
             EXPECT_GT(name(form)->width(), before);
         }},
        {"a string field: its size in W, at most the room the box has", [](TMDTableNode&) {},
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             QWidget* editor = name(form);
             ASSERT_NE(editor, nullptr);
             TField* field = form.cdsMDBrowser().FieldByName(Q("NAME"));
             const int room = editor->parentWidget()->width() - editor->x() - 8;
             // The smaller of two widths wins. With a W of 10 pixels, a field of size 50 asks for
             // 500; if only 300 are left before the right margin, the editor gets 300.
             EXPECT_EQ(editor->width(), std::min(field->Size() * w(*editor), room));
         }},
        {"a column without its field: the message, and the form goes on",
         [](TMDTableNode& card) {
             // The column names a field the dataset doesn't have. It gets the same page name as
             // NAME, so its editor belongs on the same page, where its position can be compared.
             auto* column = static_cast<TMDColumnItem*>(card.Columns()->Add());
             column->SetName(Q("NOSUCH"));
             column->SetCaption(Q("Нет такого"));
             column->SetStrProp(csPageName, Q("Категория"));
         },
         [&](TfrmMDTreeBrowser& form, const QStringList& shown) {
             // The message box shows the line break as one.
             EXPECT_TRUE(shown.contains(Q("Поле с именем \"NOSUCH\" не найдено. \nПроверьте правильность "
                                          "настройки колонки \"Нет такого\".")))
                 << shown.join(u'|').toStdString();
             EXPECT_NE(form.findChild<QWidget*>(Q("Edit_NOSUCH")), nullptr);
             ASSERT_NE(name(form), nullptr);
             // The next row starts one font height plus 16 pixels lower: with NAME at y 8 and a
             // font 15 high, this editor is at 39. Searching under NAME's parent also proves that
             // both share one page.
             EXPECT_EQ(name(form)->parentWidget()->findChild<QWidget*>(Q("Edit_NOSUCH"))->y(),
                       name(form)->y() + QFontMetrics(name(form)->parentWidget()->font()).height() + 16);
         }},
        {"grid only: the goods page stands beside the tree without a record form",
         [](TMDTableNode& card) { card.SetViewStyle(tvsGridOnly); },
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             EXPECT_EQ(name(form), nullptr);
             QTabWidget* pages = form.FormView()->PgControl();
             ASSERT_NE(pages, nullptr);
             EXPECT_TRUE(pages->isVisible());
             ASSERT_EQ(pages->count(), 1);
             // The page is now at index 0 but still named tshLinkedItem1, so the number in the
             // name isn't the tab position.
             EXPECT_EQ(pages->widget(0)->objectName(), Q("tshLinkedItem1"));
             EXPECT_FALSE(pages->tabBar()->isVisible());
         }},
        {"grid only without linked pages: the tree fills the work area",
         [](TMDTableNode& card) {
             card.SetViewStyle(tvsGridOnly);
             card.LinkedItems()->Delete(0);
         },
         [&](TfrmMDTreeBrowser& form, const QStringList&) {
             // Without editors and linked pages there is nothing to put beside the tree, so the
             // whole pane that holds the record form is hidden.
             EXPECT_FALSE(form.FormView()->parentWidget()->isVisible());
             EXPECT_TRUE(form.trvMDView()->isVisible());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new catalog, so one case's changes to the card can't leak into the
        // next. The old catalog is kept, not destroyed, because the modules already run were made
        // from its nodes and live until CloseForms().
        earlierCatalogs.push_back(std::move(catalog));
        catalog = MakeDemoCatalog();
        // The new nodes have the same IDs as the old ones and take their places in `contents`, so
        // linked items run nodes of the current catalog.
        for (TCustomQzContentNode* node = catalog->GetFirst(); node; node = catalog->GetNext(node))
            contents->nodes.insert(node->ID(), node);
        c.change(Card());
        QStringList shown;
        // Messages are collected instead of failing the test, since the column without a field has
        // to report one.
        auto* form = Open<TfrmMDTreeBrowser>(Node(DemoCategoryTreeNode), nullptr, &shown);
        ASSERT_NE(form, nullptr);
        // A fixed size gives all cases the same room, and processing events lets the layout settle
        // before anything is measured.
        form->resize(900, 500);
        QCoreApplication::processEvents();
        c.check(*form, shown);
        form->close();
    }
}

// The form's pending updates are applied before a linked item runs, and the apply reads the
// linked pages again: the item still gets a live field of the row it was run on.
TEST_P(MDTreeFormView, ALinkedPagesCustomEditorGetsALiveFieldOfThePagesCurrentRow) {
    TfrmMDTreeBrowser* form = OpenTree();
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& categories = form->cdsMDBrowser();
    // The goods dataset is opened by showing its page, so the tab has to be switched before the
    // goods can be edited.
    form->FormView()->PgControl()->setCurrentWidget(form->findChild<QWidget*>(Q("tshLinkedItem1")));
    QCoreApplication::processEvents();
    auto& goods = dynamic_cast<TQzADOClientDataSet&>(*form->Items().GetItem(1)->DataSet());
    // The pens go to the pencils' category: it then has two goods.
    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(6)));
    ASSERT_TRUE(goods.Active());
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(1)));
    goods.Edit();
    goods.FieldByName(Q("CATEGORY"))->SetAsInteger(7);
    goods.Post();
    // The tree form's save also applies the changes of its linked pages, here the new category of
    // goods 1.
    ASSERT_TRUE(form->Saving().SaveData());
    ASSERT_TRUE(categories.Locate(Q("ID"), Variant(7)));
    // Pending: the apply before the run has something to save.
    categories.Edit();
    categories.FieldByName(Q("NAME"))->SetAsString(Q("Карандаши и ручки"));
    categories.Post();
    // Category 7 already had goods 2 and now has goods 1 as well. The check walks the dataset, so
    // the row to run on is chosen only after it.
    ASSERT_EQ(Values(goods, "ID"), (QStringList{Q("1"), Q("2")}));
    goods.Last();
    const int chosen = goods.FieldByName(Q("ID"))->AsInteger();
    // A fresh read starts on the first row. Were the chosen row the first one, the test couldn't
    // tell a restored position from a lost one.
    ASSERT_GT(goods.RecNo(), 1) << "not the row a new read starts on";

    // Filled in while the linked item runs, the moment at which the field has to be alive; the
    // values are checked after the run returns.
    struct Seen {
        bool ran = false;
        TField* field = nullptr;
        TDataSet* dataSet = nullptr;
        int rowID = 0;
        QString fieldName;
    } seen;
    // WaitingContents calls this only for the category picker's node, with the parameters the
    // browser passes to it. No picker is opened here; the parameters are just recorded.
    contents->run = [&seen](TCustomQzNode&, TQzParams* params) {
        seen.ran = true;
        const TQzParam* param = params->FindParam(Q("_MDBrowserCurField_"));
        // The current field travels as an object inside a parameter. A missing parameter, a value
        // that isn't an object and an object of another class all give null.
        seen.field =
            param && param->Value().IsObject() ? dynamic_cast<TField*>(param->Value().ToObject()) : nullptr;
        // `ran` is already set, so an item that never ran and one that ran without a field fail at
        // different checks.
        if (!seen.field) return;
        seen.fieldName = seen.field->FieldName();
        seen.dataSet = seen.field->DataSet();
        if (seen.dataSet && seen.dataSet->Active())
            seen.rowID = seen.dataSet->FieldByName(Q("ID"))->AsInteger();
    };
    TMDTableNode& goodsNode = dynamic_cast<TMDTableNode&>(Node(DemoCategoryGoodsNode));
    // Takes the place of the button in the goods grid's category column: it tells DoCustomEditor()
    // the dataset, the field name and the column's settings.
    TMDGridColumnSender button(nullptr, &goods, Q("CATEGORY"), goodsNode.Columns()->ItemByName(Q("CATEGORY")),
                               false);
    form->DoCustomEditor(&button, 0);
    ASSERT_TRUE(seen.ran) << log.join(u'\n').toStdString();
    ASSERT_NE(seen.field, nullptr) << "the field of the page is alive when the picker opens";
    EXPECT_EQ(seen.dataSet, &goods);
    EXPECT_EQ(seen.fieldName.toUpper(), Q("CATEGORY")) << "PostgreSQL names its fields in lower case";
    // The pointer must be the field the dataset has now, not one replaced when the page was read
    // again after the apply.
    EXPECT_EQ(seen.field, goods.FindField(Q("CATEGORY")));
    EXPECT_EQ(seen.rowID, chosen) << "the row it was run on, not the first one read";
    EXPECT_EQ(goods.FieldByName(Q("ID"))->AsInteger(), chosen);
    EXPECT_EQ(Stored(DemoGoodsNode, "CATEGORY", 1), Q("7"));
    EXPECT_EQ(Stored(DemoCategoriesNode, "NAME", 7), Q("Карандаши и ручки")) << "saved before the run";
}

using MDTreeSelectorServer = MDTreeFormView;

TEST_P(MDTreeSelectorServer, TheGoodsPagesCategoryButtonChoosesACategoryWithoutSubcategories) {
    TfrmMDTreeBrowser* form = OpenTree();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->cdsMDBrowser().Locate(Q("ID"), Variant(7)));
    form->FormView()->PgControl()->setCurrentWidget(form->findChild<QWidget*>(Q("tshLinkedItem1")));
    QCoreApplication::processEvents();
    auto& goods = dynamic_cast<TQzADOClientDataSet&>(*form->Items().GetItem(1)->DataSet());
    ASSERT_TRUE(goods.Active());
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(2)));

    // The category's button runs the picker over the goods page's current row.
    TfrmMDTreeSelector* picker = nullptr;
    // Opens the real picker with the caller's parameters. The form stays open after the callback
    // returns, so the test can go on using it once DoCustomEditor() is done.
    contents->run = [this, &picker](TCustomQzNode& node, TQzParams* params) {
        picker = Open<TfrmMDTreeSelector>(dynamic_cast<TCustomQzDocumentNode&>(node), params);
    };
    TMDTableNode& goodsNode = dynamic_cast<TMDTableNode&>(Node(DemoCategoryGoodsNode));
    TMDGridColumnSender button(nullptr, &goods, Q("CATEGORY"), goodsNode.Columns()->ItemByName(Q("CATEGORY")),
                               false);
    form->DoCustomEditor(&button, 0);
    ASSERT_NE(picker, nullptr) << log.join(u'\n').toStdString();
    // The picker found the goods page's dataset through the parameters it was run with; that is
    // the dataset Choose() writes to.
    EXPECT_EQ(picker->TargetDataSet(), &goods);
    TQzADOClientDataSet& rows = picker->cdsMDBrowser();
    ASSERT_TRUE(rows.Active());
    EXPECT_EQ(rows.RecordCount(), 13);
    EXPECT_EQ(picker->trvMDView()->Model()->rowCount(), 3) << "the top categories";

    // A category with sub-categories cannot be chosen; one without can.
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(6)));
    picker->UpdateChooseButton();
    EXPECT_FALSE(picker->ButtonsPanel()->Buttons().Items(0)->Enabled());
    // Choose() refuses by itself and doesn't rely on the disabled button. Category 6 has the
    // sub-categories 12 and 13, while 12 has none and is accepted below.
    EXPECT_FALSE(picker->Choose());
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(12)));
    picker->UpdateChooseButton();
    EXPECT_TRUE(picker->ButtonsPanel()->Buttons().Items(0)->Enabled());
    EXPECT_TRUE(picker->Choose());
    EXPECT_EQ(goods.FieldByName(Q("CATEGORY"))->AsInteger(), 12);
    // Choose() puts the goods row in edit and writes the category, leaving it to the caller to
    // post or cancel. The Post() below is thus needed before the tree's save can take the change
    // along.
    EXPECT_EQ(goods.State(), TDataSetState::dsEdit) << "nothing is posted by the picker";

    // The goods' new category goes with the tree's save.
    goods.Post();
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(Stored(DemoGoodsNode, "CATEGORY", 2), Q("12"));
}

TEST_P(MDTreeSelectorServer, TheNavigatorsFocusedFolderChoosesTheRowsAndLocateValueFocusesOne) {
    // The goods picked by the folders of their categories, the goods "2" focused.
    TCustomQzDocumentNode& picker = Node(DemoPickCategoryNode);
    TQzParams& params = *picker.Params();
    params.FindParam(Q("MDNode"))->SetAsString(GUIDToString(DemoGoodsNode));
    // The node now shows goods instead of categories, so its sort field, its check for children
    // and its tag provider are taken out before the form opens.
    for (const char* name : {"SortFieldName", "CheckHasChildren", "TagDataProvider"})
        params.RemoveParam(params.FindParam(Q(name)));
    const auto param = [&params](const char* name, const QString& value) {
        params
            .CreateParamEx(TFieldType::ftString, Q(name), QString(), QString(), poHidden, TParamType::ptInput)
            ->SetAsString(value);
    };
    // The categories' provider fills the navigator with folders, while MDNode above decides which
    // table the rows come from.
    param("NavProvider", dynamic_cast<TMDTableNode&>(Node(DemoCategoriesNode)).GetValidProviderName());
    param("LocateValue", Q("2"));
    TfrmMDTreeSelector* form = Open<TfrmMDTreeSelector>(picker);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->trvNav(), nullptr);
    EXPECT_EQ(form->TargetDataSet(), nullptr) << "run on its own, it has no caller";
    TDataSet* folders = form->trvNav()->DataSource()->DataSet();
    ASSERT_TRUE(folders->Active());
    EXPECT_EQ(form->trvNav()->Model()->rowCount(), 3) << "the top categories";
    TQzADOClientDataSet& rows = form->cdsMDBrowser();
    ASSERT_TRUE(rows.Active());
    // The navigator hands its focused folder to the rows as the parameter pTreeID, already at
    // opening and again on each move below.
    EXPECT_EQ(rows.Params().FindParam(Q("pTreeID"))->AsString(), folders->FieldByName(Q("ID"))->AsString());
    // A folder brings the goods of its whole sub-tree: goods 1 and 2 belong to categories 6 and 7,
    // which lie under category 4, itself under folder 1.
    EXPECT_EQ(Values(rows, "ID"), (QStringList{Q("1"), Q("2"), Q("3")}))
        << "the goods under the first folder";

    ASSERT_TRUE(folders->Locate(Q("ID"), Variant(2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows.Params().FindParam(Q("pTreeID"))->AsString(), Q("2"));
    EXPECT_EQ(Values(rows, "ID"), (QStringList{Q("4"), Q("5")}));

    ASSERT_TRUE(folders->Locate(Q("ID"), Variant(4)));
    QCoreApplication::processEvents();
    // Folder 4 holds goods 1 and 2, and LocateValue puts the cursor on 2. The cursor is read
    // directly, because Values() would move it.
    EXPECT_EQ(rows.FieldByName(Q("ID"))->AsInteger(), 2) << "LocateValue";
    // Without a caller the first button only closes the picker.
    EXPECT_TRUE(form->Choose());
}

TEST_P(MDTreeSelectorServer, AGivenSectionWithoutNavigatorOpensItsRowsAtOnce) {
    TCustomQzDocumentNode& picker = Node(DemoPickCategoryNode);
    TQzParams& params = *picker.Params();
    params.FindParam(Q("MDNode"))->SetAsString(GUIDToString(DemoGoodsNode));
    for (const char* name : {"SortFieldName", "CheckHasChildren", "TagDataProvider"})
        params.RemoveParam(params.FindParam(Q(name)));
    // The section comes as a ready parameter and no NavProvider is given, so neither a navigator
    // nor a section picker is built and the rows don't wait for a choice.
    params
        .CreateParamEx(TFieldType::ftString, Q("pTreeID"), QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(Q("4"));
    TfrmMDTreeSelector* form = Open<TfrmMDTreeSelector>(picker);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->trvNav(), nullptr);
    EXPECT_EQ(form->SectionPicker(), nullptr);
    ASSERT_TRUE(form->cdsMDBrowser().Active());
    EXPECT_EQ(Values(form->cdsMDBrowser(), "ID"), (QStringList{Q("1"), Q("2")}))
        << "the goods under category 4";
}

// The parameter is the engine passed to StartSite(). Where PostgreSQL isn't available, SetUp()
// ends with the test skipped.
INSTANTIATE_TEST_SUITE_P(SQLite, MDTreeFormView, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDTreeFormView, ::testing::Values(TSqlEngine::PostgreSQL));
// MDTreeSelectorServer is the same fixture under another name, but GoogleTest goes by the suite
// name, so its tests need instantiations of their own in order to run.
INSTANTIATE_TEST_SUITE_P(SQLite, MDTreeSelectorServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDTreeSelectorServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
