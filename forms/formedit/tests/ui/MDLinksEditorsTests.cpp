// The references of the table node editor (linked items, posting procedures, navigator, import
// source) and the view, procedure and external view editors on a demo site: node values go to the
// pages and come back, and each picker and question is answered here.

#include "FormEditSite.h"

#include "formedit/MDNodePicker.h"
#include "formedit/frmBatchProcUnit.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDExtViewEdUnit.h"
#include "formedit/frmMDLinkedItemsPage.h"
#include "formedit/frmMDTableEdUnit.h"
#include "formedit/frmMDViewEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>
#include <catalog/MDTableNavigator.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <widgets/SqlMemo.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

namespace {

// Runs the node edit dialog against an in-memory demo catalog, without a server. Each test opens
// the dialog on a node, which gives an editor over a working copy, then changes rows, pages or
// lists through the editor's own methods and calls WriteData to carry the copy back into the node.
// The asserts before WriteData look at the copy, those after it at the node. Pickers are replaced
// by static hooks and questions are answered by a TQzDialogAnswerScope, so nothing waits for a
// user. The hooks outlive a test, so TearDown resets them.
class MDLinksEditors : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        // Made anew for each test, because WriteData changes the demo nodes themselves and the
        // next test counts on their first values.
        catalog = MakeDemoCatalog();
    }
    void TearDown() override {
        // The tests assign lambdas that capture their locals by reference. Left set, a hook would
        // be called in a later test with references to a stack frame that is gone. A new hook used
        // in a test needs its own reset here.
        PickMDNodeHook = nullptr;
        TfraMDLinkedItems::ExecuteHook = nullptr;
        TfrmMDTableEd::PickImportSourceHook = nullptr;
        TfrmMDTableEd::EditImportBindHook = nullptr;
        FormEditSite::TearDown();
    }

    // Null when the node found is not a TNode, so a test that keeps the pointer should assert it
    // before use.
    template <class TNode> TNode* Node(const TGUID& id) {
        return dynamic_cast<TNode*>(catalog->GetRootNode()->GetNodeByID(id));
    }

    // The dialog on a node as Edit opens it, without showing it.
    std::unique_ptr<TfrmEditMDNode> Open(TCustomMDDocumentNode* node) {
        // An empty node of the class registered for this document type, so a table gets a table
        // copy and a view a view copy. Create returns an owning pointer to a more general type. It
        // is released, cast and wrapped again to hand the ownership on to the dialog.
        auto copy = std::unique_ptr<TCustomMDDocumentNode>(dynamic_cast<TCustomMDDocumentNode*>(
            GetClassByMDDocType(node->GetMDDocType())->Create().release()));
        // The dialog takes both nodes: the original it will write to, by plain pointer, and the
        // copy it edits, which it owns. Prepare must follow before the editor's values are read.
        auto dialog = std::make_unique<TfrmEditMDNode>(catalog.get(), node, std::move(copy));
        dialog->Prepare();
        return dialog;
    }

    // Null when the dialog chose an editor of another class for the node. The asserts after the
    // calls therefore also check which editor serves which kind of node.
    template <class TEditor> static TEditor* EditorOf(TfrmEditMDNode& dialog) {
        return qobject_cast<TEditor*>(dialog.Editor());
    }

    // One editor class serves several node kinds and hides the pages that do not apply. A hidden
    // tab still counts in count(), so the titles are filtered by visibility.
    static QStringList PageTitles(QTabWidget* pages) {
        QStringList titles;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) titles << pages->tabText(i);
        return titles;
    }

    // Dialogs hold a plain pointer to it. They are locals of the test body and so are destroyed
    // before the fixture releases the catalog.
    std::unique_ptr<TQzContents> catalog;
};

TEST_F(MDLinksEditors, PostingProceduresInBothModes) {
    auto* receipts = Node<TMDTableNode>(DemoReceiptsNode);
    ASSERT_NE(receipts, nullptr);
    // The receipts' own two procedures; the links to the movements' procedures are left out.
    while (receipts->LinkedProcs()->Count() > 2)
        receipts->LinkedProcs()->Delete(receipts->LinkedProcs()->Count() - 1);
    // A link whose procedure is gone.
    auto* lost = static_cast<TLinkedProcItem*>(receipts->LinkedProcs()->Add());
    // A fresh id matches no node of the catalog, so the window has to show its placeholder text
    // for this row instead of a caption.
    lost->SetID(NewGUID());
    lost->SetMode(imPost);
    auto dialog = Open(receipts);
    auto* editor = EditorOf<TfrmMDTableEd>(*dialog);
    ASSERT_NE(editor, nullptr);
    // The procedures window is given the working copy. What it adds or deletes shows here at once
    // and in receipts only after WriteData.
    auto* working = editor->GetTableNode();
    TfrmBatchProc window(editor, working, nullptr);

    // The tree keeps a row for every link and hides those of the other mode, so the row index is
    // the index in LinkedProcs. With links 0 (post), 1 (unpost) and 2 (the lost one, post), the
    // first mode shows rows 0 and 2, and the second shows row 1.
    auto shown = [&window] {
        QStringList rows;
        for (int i = 0; i < window.trvProcs()->topLevelItemCount(); ++i)
            if (!window.trvProcs()->topLevelItem(i)->isHidden())
                rows << window.trvProcs()->topLevelItem(i)->text(0);
        return rows;
    };
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("Учет поступления"), QStringLiteral("Процедура не найдена!")}));
    EXPECT_FALSE(window.btnDelete()->isEnabled());
    window.cmbProcType()->setCurrentIndex(1);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Отмена учета поступления")});

    // Adding while "Отмена учета" is shown: the procedures of the own catalog, sorted ignoring case.
    QStringList offered;
    QString caption;
    // The hook stands for the picker window: it gets the title and the captions and returns the
    // index chosen. indexOf gives -1 for a caption that is not offered, which is the same as
    // cancelling, so a renamed demo procedure would show up as a failed count below.
    PickMDNodeHook = [&](const QString& title, const QStringList& captions, int) {
        caption = title;
        offered = captions;
        return int(captions.indexOf(QStringLiteral("Переоценка товаров")));
    };
    window.AddProc();
    EXPECT_EQ(caption, QStringLiteral("Выберите модуль"));
    // The list includes the two procedures already linked to the receipts: the picker does not
    // leave out what is in use.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Движение по поступлению"),
                                    QStringLiteral("Отмена движения по поступлению"),
                                    QStringLiteral("Отмена учета поступления"), QStringLiteral("Переоценка товаров"),
                                    QStringLiteral("Учет поступления")}));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Отмена учета поступления"),
                                    QStringLiteral("Переоценка товаров")}));
    ASSERT_EQ(working->LinkedProcs()->Count(), 4);
    // The new link is appended and takes its mode from the combo box: three links were there, so
    // it is item 3, and the box stood on the second entry, hence imUnpost.
    EXPECT_EQ(working->LinkedProcs()->Item(3)->Mode(), imUnpost);
    EXPECT_TRUE(window.btnDelete()->isEnabled()) << "the added row is focused";

    // A cancelled picker changes nothing; dropping a row onto itself is refused.
    PickMDNodeHook = [](const QString&, const QStringList&, int) { return -1; };
    window.AddProc();
    EXPECT_EQ(working->LinkedProcs()->Count(), 4);
    EXPECT_FALSE(window.MoveItem(3, 3));

    // The missing procedure: No keeps it, Yes removes it.
    window.cmbProcType()->setCurrentIndex(0);
    // Row 2 is the lost link. It is the second visible row in this mode but the third in the tree,
    // because the hidden unposting row between them still counts.
    window.trvProcs()->setCurrentItem(window.trvProcs()->topLevelItem(2));
    {
        // The answers are used up in order: the first DeleteCurrent gets "No" and leaves four
        // links, the second gets "Yes" and leaves three. Two recorded requests show that each call
        // asked exactly once.
        TQzDialogAnswerScope answers(
            {TQzDialogAnswer::Press(QStringLiteral("Нет")), TQzDialogAnswer::Press(QStringLiteral("Да"))});
        window.DeleteCurrent();
        EXPECT_EQ(working->LinkedProcs()->Count(), 4);
        window.DeleteCurrent();
        EXPECT_EQ(working->LinkedProcs()->Count(), 3);
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Удалить процедуру?"));
    }
    EXPECT_EQ(receipts->LinkedProcs()->Count(), 3) << "only the working copy changed";
    dialog->WriteData();
    ASSERT_EQ(receipts->LinkedProcs()->Count(), 3);
    // The count is three before and after the write, so it proves nothing alone. The third link
    // was the lost one in imPost and must now be the repricing procedure in imUnpost, which the
    // ids and modes show.
    const struct {
        TGUID id;
        TMDInsertMode mode;
    } expected[] = {
        {DemoPostReceiptsNode, imPost}, {DemoUnpostReceiptsNode, imUnpost}, {DemoRepriceNode, imUnpost}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(receipts->LinkedProcs()->Item(i)->ID(), expected[i].id) << i;
        EXPECT_EQ(receipts->LinkedProcs()->Item(i)->Mode(), expected[i].mode) << i;
    }
}

TEST_F(MDLinksEditors, NavigatorTargetListProviderAndImportSource) {
    auto* goods = Node<TMDTableNode>(DemoGoodsNode);
    auto* journal = Node<TMDViewNode>(DemoOrdersJournalNode);
    auto* customers = Node<TMDTableNode>(DemoCustomersNode);
    ASSERT_TRUE(goods && journal && customers);
    auto dialog = Open(goods);
    auto* editor = EditorOf<TfrmMDTableEd>(*dialog);
    ASSERT_NE(editor, nullptr);
    // Captures the pointer by reference on purpose: editor is pointed at the second dialog further
    // down, and the lambda must then read that one's rows.
    auto text = [&editor](const char* row) { return editor->Row(QLatin1String(row))->Text(); };

    QStringList offered;
    QString pick;
    // Reads pick at the moment of the call, so one hook serves both rows of the table below once
    // pick is set before each click.
    PickMDNodeHook = [&](const QString&, const QStringList& captions, int) {
        offered = captions;
        return int(captions.indexOf(pick));
    };
    // The two rows show different things for a picked node: the module row its caption, the list
    // provider row its provider name. Hence separate fields for what is picked and what is shown.
    const struct {
        const char* row;
        QString picked;
        QString shown;
    } picks[] = {
        {"foNavModule", journal->GetText(), journal->GetText()},
        {"foNavTreeListProvider", customers->GetText(), customers->ProviderName()},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.row);
        pick = p.picked;
        // Button 0 of a reference row opens the picker, button 1 clears the value.
        EXPECT_TRUE(editor->ReferenceButtonClick(QLatin1String(p.row), 0));
        EXPECT_EQ(text(p.row), p.shown);
        EXPECT_FALSE(offered.contains(Node<TMDInsertNode>(DemoRepriceNode)->GetText()))
            << "tables and views only";
        EXPECT_TRUE(offered.contains(journal->GetText()) && offered.contains(customers->GetText()));
    }
    // The import source and its binding.
    TfrmMDTableEd::PickImportSourceHook = [&](QString& caption, TGUID& id) {
        caption = customers->GetText();
        id = customers->ID();
        return true;
    };
    TfrmMDTableEd::EditImportBindHook = [](QString& bindMap) {
        bindMap = QStringLiteral("ID=CATEGORY");
        return true;
    };
    editor->ReferenceButtonClick(QStringLiteral("foImp"), 0);
    editor->ReferenceButtonClick(QStringLiteral("foImpBind"), 0);
    EXPECT_EQ(text("foImp"), customers->GetText());
    dialog->WriteData();
    EXPECT_EQ(goods->Navigator()->NodeID(), journal->ID());
    // The navigator refers to its module by id but to its list provider by name, kept in Text.
    EXPECT_EQ(goods->Navigator()->Text(), customers->ProviderName());
    EXPECT_EQ(goods->ImportSource(), customers->ID());
    EXPECT_EQ(goods->ImportBindMap(), QStringLiteral("ID=CATEGORY"));

    // Opened again: the rows show the values; clearing the module clears the list provider.
    auto again = Open(goods);
    editor = EditorOf<TfrmMDTableEd>(*again);
    EXPECT_EQ(text("foNavModule"), journal->GetText());
    EXPECT_EQ(text("foNavTreeListProvider"), customers->ProviderName());
    EXPECT_EQ(text("foImp"), customers->GetText());
    // The picker hooks are still set here. The null ids after WriteData show that button 1 clears
    // without asking them. The list provider row gets no click of its own: it empties because it
    // depends on the module.
    editor->ReferenceButtonClick(QStringLiteral("foNavModule"), 1);
    editor->ReferenceButtonClick(QStringLiteral("foImp"), 1);
    editor->ReferenceButtonClick(QStringLiteral("foImpBind"), 1);
    EXPECT_TRUE(text("foNavTreeListProvider").isEmpty());
    again->WriteData();
    EXPECT_EQ(goods->Navigator()->NodeID(), GUID_NULL);
    EXPECT_TRUE(goods->Navigator()->Text().isEmpty());
    EXPECT_EQ(goods->ImportSource(), GUID_NULL);
    EXPECT_TRUE(goods->ImportBindMap().isEmpty());
}

TEST_F(MDLinksEditors, LinkedItemsAreAddedEditedMovedAndDeleted) {
    auto* goods = Node<TMDTableNode>(DemoGoodsNode);
    ASSERT_NE(goods, nullptr);
    // Must come before Open, which works on a copy of the node. With an empty start, the rows,
    // captions and counts below come from this test alone.
    goods->LinkedItems()->Clear();
    auto dialog = Open(goods);
    auto* editor = EditorOf<TfrmMDTableEd>(*dialog);
    ASSERT_NE(editor, nullptr);
    TfraMDLinkedItems& page = *editor->tshLinkedDocs();
    // Counts calls of the hook, edits included, so each caption tells which call wrote it last.
    int made = 0;
    // Stands for the linked item's dialog. A null item means a new one, which the hook adds to the
    // owner itself; otherwise it changes the given item in place. The three clicks on Add make
    // items 1 to 3, and the later click on properties renames the current item to number 4 without
    // adding a row.
    TfraMDLinkedItems::ExecuteHook = [&made](TMDProviderNode& owner, TCustomQzContents*,
                                             TMDLinkedItem* item) {
        if (!item) item = static_cast<TMDLinkedItem*>(owner.LinkedItems()->Add());
        item->SetCaption(QStringLiteral("Связь %1").arg(++made));
        item->SetID(DemoCustomersNode);
        return true;
    };
    for (int i = 0; i < 3; ++i)
        page.btnAdd()->click();
    auto rows = [&page] {
        QStringList texts;
        for (int i = 0; i < page.trvLinked()->topLevelItemCount(); ++i)
            texts << page.trvLinked()->topLevelItem(i)->text(1);
        return texts;
    };
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("Связь 1"), QStringLiteral("Связь 2"), QStringLiteral("Связь 3")}));
    EXPECT_FALSE(page.MoveItem(1, 1));
    // The second argument is the index the item ends up at, not the one it is put before: 1, 2, 3
    // becomes 2, 3, 1.
    EXPECT_TRUE(page.MoveItem(0, 2));
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("Связь 2"), QStringLiteral("Связь 3"), QStringLiteral("Связь 1")}));
    // The buttons act on the current row, so the properties and delete steps below rely on the
    // focus having followed the item to the end.
    EXPECT_EQ(page.trvLinked()->currentIndex().row(), 2) << "the moved item stays focused";
    page.btnProps()->click();
    EXPECT_EQ(rows().last(), QStringLiteral("Связь 4"));
    {
        TQzDialogAnswerScope answers(
            {TQzDialogAnswer::Press(QStringLiteral("Нет")), TQzDialogAnswer::Press(QStringLiteral("Да"))});
        // The first click is answered "No" and keeps three rows. The second is answered "Yes" and
        // removes the current one, the moved and renamed item.
        page.btnDelete()->click();
        EXPECT_EQ(rows().size(), 3);
        page.btnDelete()->click();
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("Связь 2"), QStringLiteral("Связь 3")}));
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Удалить связанный модуль?"));
    }
    // Still empty, as it was cleared before Open: adding, moving and deleting have touched only
    // the working copy.
    EXPECT_EQ(goods->LinkedItems()->Count(), 0);
    dialog->WriteData();
    ASSERT_EQ(goods->LinkedItems()->Count(), 2);
    // The last item being number 3 shows that the order after the move was written, not just the
    // number of items.
    EXPECT_EQ(goods->LinkedItems()->Item(1)->Caption(), QStringLiteral("Связь 3"));
}

TEST_F(MDLinksEditors, ViewAndProcedureNodeValuesGoToThePagesAndBack) {
    auto* journal = Node<TMDViewNode>(DemoOrdersJournalNode);
    auto* reprice = Node<TMDInsertNode>(DemoRepriceNode);
    auto* receipts = Node<TMDTableNode>(DemoReceiptsNode);
    ASSERT_TRUE(journal && reprice && receipts);
    {
        auto dialog = Open(journal);
        // The same editor class serves views and procedures. The node kind decides which pages and
        // rows are visible, and the two blocks of this test check one kind each.
        auto* editor = EditorOf<TfrmMDViewEd>(*dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(
            PageTitles(editor->PageControl()),
            (QStringList{QStringLiteral("Общие"), QStringLiteral("Скрипт"), QStringLiteral("Колонки"),
                         QStringLiteral("Параметры"), QStringLiteral("Опции"), QStringLiteral("Сервис")}));
        EXPECT_EQ(editor->memScript()->toPlainText(), journal->CommandText());
        EXPECT_EQ(editor->dgrColumns()->count(), journal->Columns()->Count());
        EXPECT_EQ(editor->tshLinkedDocs()->trvLinked()->topLevelItemCount(), journal->LinkedItems()->Count());
        // Belongs to procedures: the second block finds the same row in use.
        EXPECT_FALSE(editor->Row(QStringLiteral("voSilent"))->Visible());

        // The summary rows follow the summary type.
        editor->AddColumn();
        // AddColumn makes the new column current, and ColumnRow then edits that one. The index is
        // kept because the written column is looked up by it after WriteData.
        const int added = editor->CurrentColumn();
        editor->ColumnRow(QStringLiteral("Name"))->SetText(QStringLiteral("QTY2"));
        editor->ColumnRow(QStringLiteral("Caption"))->SetText(QStringLiteral("Кол-во"));
        // A format has no meaning without a summary, so the row stays locked until a type is set.
        // It must be unlocked before the text below is put in.
        EXPECT_TRUE(editor->ColumnRow(QStringLiteral("SummaryFormat"))->ReadOnly());
        // Rows take values as text, here the number of the summary type; 1 comes back as stSum.
        editor->ColumnRow(QStringLiteral("SummaryType"))->SetText(QStringLiteral("1"));
        EXPECT_FALSE(editor->ColumnRow(QStringLiteral("SummaryFormat"))->ReadOnly());
        EXPECT_FALSE(editor->ColumnRow(QStringLiteral("GroupHeaderSummary"))->ReadOnly());
        editor->ColumnRow(QStringLiteral("SummaryFormat"))->SetText(QStringLiteral("0.00"));
        editor->ColumnRow(QStringLiteral("Hidden"))->SetText(QStringLiteral("True"));

        // Enumerations and flags are also given as numbers: "2" in voTaskBar is read back as
        // lnsRight and "1" in voDataSource as true.
        const struct {
            const char* row;
            const char* value;
        } rows[] = {{"voGroupCols", "CUSTOMER"},
                    {"voTaskBar", "2"},
                    {"voHandler", "Orders.pas"},
                    {"voHelp", "MD.chm:231"},
                    {"voDataSource", "1"}};
        for (const auto& r : rows)
            editor->Row(QLatin1String(r.row))->SetText(QString::fromUtf8(r.value));
        editor->edtProviderName()->setText(QStringLiteral("pvdJournal2"));
        editor->memScript()->setPlainText(QStringLiteral("select ID, QTY as QTY2 from orders"));
        // The script page was not left after typing, so WriteData has to collect the memo's text
        // itself.
        dialog->WriteData();
        EXPECT_EQ(journal->ProviderName(), QStringLiteral("pvdJournal2"));
        EXPECT_EQ(journal->CommandText(), QStringLiteral("select ID, QTY as QTY2 from orders"));
        EXPECT_EQ(journal->GroupFields(), QStringLiteral("CUSTOMER"));
        EXPECT_EQ(journal->LinksBar(), lnsRight);
        EXPECT_EQ(journal->ScriptFile(), QStringLiteral("Orders.pas"));
        EXPECT_EQ(journal->GetHelpReference(), QStringLiteral("MD.chm:231"));
        EXPECT_TRUE(journal->GetUseAsSource());
        const TCustomMDColumnItem& column = *journal->Columns()->Item(added);
        EXPECT_EQ(column.Name(), QStringLiteral("QTY2"));
        EXPECT_EQ(column.Caption(), QStringLiteral("Кол-во"));
        EXPECT_EQ(column.SummaryType(), stSum);
        EXPECT_EQ(column.SummaryFormat(), QStringLiteral("0.00"));
        EXPECT_TRUE(column.Hidden());
    }
    {
        // A procedure node: its pages, its rows, and the journal targets.
        auto dialog = Open(reprice);
        auto* editor = EditorOf<TfrmMDViewEd>(*dialog);
        ASSERT_NE(editor, nullptr);
        // Against the view's pages, the columns and service pages are missing.
        EXPECT_EQ(PageTitles(editor->PageControl()),
                  (QStringList{QStringLiteral("Общие"), QStringLiteral("Скрипт"), QStringLiteral("Параметры"),
                               QStringLiteral("Опции")}));
        // The rows exist for both kinds and are merely hidden, so Row still finds them and
        // visibility is what gets checked.
        for (const char* hidden : {"voHelp", "voDataSource", "voGroupCols", "voTaskBar", "catView"})
            EXPECT_FALSE(editor->Row(QLatin1String(hidden))->Visible()) << hidden;
        TQzInspectorRow* target = editor->Row(QStringLiteral("voPostTarget"));
        // The first choice stands for no target and is stored as the null id.
        EXPECT_EQ(target->Descriptions().value(0), QStringLiteral("нет"));
        EXPECT_TRUE(target->Descriptions().contains(receipts->GetText())) << "a table that keeps journals";
        EXPECT_FALSE(target->Descriptions().contains(Node<TMDTableNode>(DemoGoodsNode)->GetText()));
        // The row's text is the id as a string, while the captions are just descriptions in the
        // list. That is why the new target below is set by id and not by caption.
        EXPECT_EQ(target->Text(), GUIDToString(GUID_NULL));
        // The option is one bit in a set of flags. It is turned into a bool so that it can be
        // compared with the check box whatever the bit's value.
        EXPECT_TRUE(editor->Row(QStringLiteral("voSilent"))->Checked() ==
                    bool(reprice->InsertOptions() & inoSilentMode));
        target->SetText(GUIDToString(receipts->ID()));
        editor->Row(QStringLiteral("voSilent"))->SetText(QStringLiteral("1"));
        // The text goes to the working copy as the page is left; cancelling leaves the node.
        const QString before = reprice->CommandText();
        // The script page has to be current before the switch to the options, since it is the
        // leaving of it that hands the text over.
        editor->PageControl()->setCurrentWidget(editor->tshScript());
        editor->memScript()->setPlainText(QStringLiteral("update goods set PRICE = PRICE"));
        editor->PageControl()->setCurrentWidget(editor->tshOptions());
        EXPECT_EQ(dialog->EditNode()->CommandText(), QStringLiteral("update goods set PRICE = PRICE"));
        // Checked before WriteData: leaving a page updates the working copy and not the node.
        EXPECT_EQ(reprice->CommandText(), before);
        dialog->WriteData();
        EXPECT_EQ(reprice->TargetTable(), receipts->ID());
        EXPECT_TRUE(reprice->InsertOptions() & inoSilentMode);
        EXPECT_EQ(reprice->CommandText(), QStringLiteral("update goods set PRICE = PRICE"));
    }
}

TEST_F(MDLinksEditors, ExternalViewProviderAndSql) {
    // The test adds its own external view under the root and fills it before Open, so that the
    // dialog starts from these values.
    auto* view = static_cast<TMDExternalViewNode*>(catalog->GetRootNode()->AddDocumentNode(
        nullptr, &TMDExternalViewNode::StaticClass(), QStringLiteral("Внешний список"), QString()));
    view->SetProviderName(QStringLiteral("pvdOuter"));
    view->SetCommandText(QStringLiteral("select 1"));
    view->SetUseAsSource(true);
    // Nothing in the test edits this text or the source flag. Both must still be there after
    // WriteData, which shows that values go through the working copy without loss.
    view->SetExternalViewText(QStringLiteral("дальше"));
    auto dialog = Open(view);
    auto* editor = EditorOf<TfrmMDExtViewEd>(*dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->edtProviderName()->text(), QStringLiteral("pvdOuter"));
    EXPECT_EQ(editor->memScript()->toPlainText(), QStringLiteral("select 1"));
    EXPECT_EQ(PageTitles(editor->PageControl()),
              (QStringList{QStringLiteral("Общие"), QStringLiteral("Скрипт"), QStringLiteral("Параметры")}));
    editor->edtProviderName()->setText(QStringLiteral("pvdOuter2"));
    editor->memScript()->setPlainText(QStringLiteral("select ID from goods"));
    // Leaving the page hands nothing over: the text comes at WriteData.
    editor->PageControl()->setCurrentIndex(0);
    // Unlike the view editor, which updates the working copy when its script page is left, this
    // one still shows the old text here.
    EXPECT_EQ(dialog->EditNode()->CommandText(), QStringLiteral("select 1"));
    dialog->WriteData();
    EXPECT_EQ(view->ProviderName(), QStringLiteral("pvdOuter2"));
    EXPECT_EQ(view->CommandText(), QStringLiteral("select ID from goods"));
    EXPECT_TRUE(view->GetUseAsSource());
    EXPECT_EQ(view->ExternalViewText(), QStringLiteral("дальше"));

    // A name another node publishes is refused on OK.
    editor->edtProviderName()->setText(Node<TMDTableNode>(DemoGoodsNode)->ProviderName().toLower());
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // False keeps the dialog open. The single request is the message that names the provider,
    // closed with Enter.
    EXPECT_FALSE(editor->CloseQuery());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(QStringLiteral("Имя провайдера")))
        << answers.Requests()[0].Text.toStdString();
}

// The SQL memos of the view and external view editors number their lines on a gutter as wide as
// the last number needs; the numbers follow the text and scrolling.
TEST_F(MDLinksEditors, TheScriptPagesNumberTheirLines) {
    auto* external = static_cast<TMDExternalViewNode*>(catalog->GetRootNode()->AddDocumentNode(
        nullptr, &TMDExternalViewNode::StaticClass(), QStringLiteral("Внешний список"), QString()));
    // The casts give the two node types one common base, which the initializer list needs to
    // deduce its element type.
    for (TCustomMDDocumentNode* node :
         {static_cast<TCustomMDDocumentNode*>(Node<TMDViewNode>(DemoOrdersJournalNode)),
          static_cast<TCustomMDDocumentNode*>(external)}) {
        SCOPED_TRACE(node->GetText().toStdString());
        auto dialog = Open(node);
        // Found by object name, since the two editors are different classes and both call their
        // memo memScript.
        auto* memo = dialog->Editor()->findChild<TSqlMemo*>(QStringLiteral("memScript"));
        ASSERT_NE(memo, nullptr);
        // The memo's parent is its tab page. A widget on a page that is not current is not
        // visible, and the gutter check below would fail.
        dialog->Editor()->PageControl()->setCurrentWidget(memo->parentWidget());
        // A fixed small size, so that 121 lines do not fit and there is something to scroll.
        dialog->resize(600, 400);
        dialog->show();
        QStringList lines;
        // 120 lines here and the "select ID" line before them make 121, a number of three digits.
        for (int i = 1; i <= 120; ++i)
            lines << QStringLiteral("  , F%1").arg(i);
        memo->setPlainText(QStringLiteral("select ID\n") + lines.join(u'\n'));
        // Lets the pending layout and paint events run, so that the gutter and the visible lines
        // match the new text.
        QCoreApplication::processEvents();
        ASSERT_TRUE(memo->Gutter()->isVisible());
        const QList<int> first = memo->VisibleLineNumbers();
        // An assert and not an expectation, because front() on an empty list is undefined.
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first.front(), 1);
        EXPECT_EQ(memo->Gutter()->width(), memo->GutterWidth());
        EXPECT_GE(memo->GutterWidth(), 3 * memo->fontMetrics().horizontalAdvance(QLatin1Char('9')))
            << "room for 121";
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        EXPECT_EQ(memo->VisibleLineNumbers().back(), 121);
        // The width for three digits, kept to show that the gutter shrinks again when the text
        // does.
        const int wide = memo->GutterWidth();
        memo->setPlainText(QStringLiteral("select 1"));
        QCoreApplication::processEvents();
        EXPECT_LT(memo->GutterWidth(), wide) << "two digits' room for one line";
        EXPECT_EQ(memo->VisibleLineNumbers(), QList<int>{1});
        dialog->hide();
    }
}

} // namespace
