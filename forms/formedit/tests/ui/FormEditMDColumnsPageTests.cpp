// The columns page of the table node editor on a demo site: the goods' columns shown first, a
// column added, edited and removed reaching the node on OK and not on Cancel, lookup sources
// filling the key fields, a duplicate alias refused, dragging a column, the expression editor
// refusing what does not parse, and the pick-list values form.

#include "FormEditSite.h"
#include "support/ModalDriver.h"

#include "formedit/PickListValues.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmExprEditor.h"
#include "formedit/frmMDColumnsPage.h"
#include "formedit/frmMDTableEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzDBIns.h>

#include <QCoreApplication>
#include <algorithm>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Each test gets a demo catalog of its own, so what one test saves or clears in a node does not
// reach the next.
class MDColumnsPageEditor : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        catalog = MakeDemoCatalog();
        // Marks the categories as a dictionary; the lookup test relies on this when it expects
        // them ahead of the other tables.
        Table(DemoCategoriesNode)->SetUseOptions(usePermissions | useAsDictionary);
    }
    void TearDown() override {
        // The hooks are static and would outlive the test, answering for the real dialogs in
        // whichever test runs next.
        TfraMDColumns::ExprEditorHook = nullptr;
        TfraMDColumns::PickDBFieldHook = nullptr;
        FormEditSite::TearDown();
    }

    // Null when the node is not a table node. The catalog owns the result.
    TMDTableNode* Table(const TGUID& id) {
        return dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
    }

    // Goes from the modal window through its editor to the columns page, and gives null as soon as
    // one of them is of another type.
    static TfraMDColumns* PageOf(QWidget* window) {
        auto* dialog = qobject_cast<TfrmEditMDNode*>(window);
        auto* editor = dialog ? qobject_cast<TfrmMDTableEd*>(dialog->Editor()) : nullptr;
        return editor ? editor->tshColumns() : nullptr;
    }

    static QStringList Names(const TMDColumns& columns) {
        QStringList names;
        for (int i = 0; i < columns.Count(); ++i)
            names << columns.Item(i)->Name();
        return names;
    }

    std::unique_ptr<TQzContents> catalog;
};

// Adds "SUMMA" (an expression with a formula), edits the caption of PRICE, removes W.
void EditColumns(TfraMDColumns& page) {
    // Takes the place of the modal expression editor: the mode tells which of the two texts is
    // wanted, and returning true counts as OK.
    TfraMDColumns::ExprEditorHook = [](int mode, QString& text) {
        text = mode == TfrmExprEditor::emSQL ? QStringLiteral("D.QTY * D.PRICE") : QStringLiteral("QTY * PRICE");
        return true;
    };
    // Positions follow the demo order ID, CATEGORY, NAME, UNIT, PRICE, QTY, W, PHOTO, counted from
    // 0: 4 is PRICE and 6 is W. A deletion shifts the later columns, so recheck these numbers if
    // the steps are reordered.
    page.SetCurrentIndex(4);
    page.Row(QStringLiteral("Caption"))->SetText(QStringLiteral("Цена, руб."));
    page.SetCurrentIndex(6);
    page.DeleteColumn();
    // The new column becomes the current one, so the rows set from here on belong to it and no
    // longer to PRICE or W.
    page.AddColumn();
    // Choice rows take the number of the value as text; this one is read back as ctExpression once
    // the node is saved.
    page.Row(QStringLiteral("ColumnType"))->SetText(QStringLiteral("1"));
    page.Row(QStringLiteral("Name"))->SetText(QStringLiteral("SUMMA"));
    page.Row(QStringLiteral("Caption"))->SetText(QStringLiteral("Сумма"));
    // Button 0 of either row calls the hook, but with a different mode: SQLExpression receives the
    // text with the "D." prefixes, Formula the one without.
    page.RowButtonClick(*page.Row(QStringLiteral("SQLExpression")), 0);
    page.RowButtonClick(*page.Row(QStringLiteral("Formula")), 0);
}

TEST_F(MDColumnsPageEditor, AColumnAddedEditedAndRemovedReachesTheNodeOnOkNotOnCancel) {
    TMDTableNode* goods = Table(DemoGoodsNode);
    const QStringList demo = Names(*goods->Columns());
    ASSERT_EQ(demo, (QStringList{"ID", "CATEGORY", "NAME", "UNIT", "PRICE", "QTY", "W", "PHOTO"}));
    // The whole catalog is compared, so that Cancel is shown to leave everything alone and not
    // just the column list.
    const QByteArray before = CatalogBytes(*catalog);

    // Cancel has to come first: its pass compares the catalog with the bytes taken above, which
    // the edits saved by OK would change.
    for (const char* button : {"Отмена", "OK"}) {
        SCOPED_TRACE(button);
        // Must be arranged before Edit is called, since Edit runs the dialog modally and returns
        // once this callback has closed it.
        WhenModal([button](QWidget* window) {
            TfraMDColumns* page = PageOf(window);
            ASSERT_NE(page, nullptr);
            // The demo's columns are what the page shows first.
            EXPECT_EQ(page->dgrColumns()->count(), 8);
            EXPECT_EQ(page->dgrColumns()->item(0)->text(), QStringLiteral("Код"));
            EXPECT_EQ(page->Row(QStringLiteral("SQLExpression"))->Text(), QStringLiteral("ID"));
            EditColumns(*page);
            // Still eight: W went and SUMMA came.
            EXPECT_EQ(page->dgrColumns()->count(), 8);
            PressButton(window, QString::fromUtf8(button));
        });
        const bool ok = TfrmEditMDNode::Edit(goods);
        EXPECT_EQ(ok, qstrcmp(button, "OK") == 0);
        if (!ok) EXPECT_EQ(CatalogBytes(*catalog), before);
    }
    EXPECT_EQ(Names(*goods->Columns()),
              (QStringList{"ID", "CATEGORY", "NAME", "UNIT", "PRICE", "QTY", "PHOTO", "SUMMA"}));
    const TMDColumnItem& summa = *goods->Columns()->Item(7);
    EXPECT_EQ(summa.ColumnType(), ctExpression);
    EXPECT_EQ(summa.Caption(), QStringLiteral("Сумма"));
    EXPECT_EQ(summa.GetStrProp(csSQLExpression), QStringLiteral("D.QTY * D.PRICE"));
    EXPECT_EQ(summa.GetStrProp(csFormula), QStringLiteral("QTY * PRICE"));
    // EditColumns does not set this, so it checks what a new column starts with.
    EXPECT_TRUE(summa.GridOutput());
    EXPECT_EQ(goods->Columns()->Item(4)->Caption(), QStringLiteral("Цена, руб."));
}

TEST_F(MDColumnsPageEditor, RowsFollowTheColumnAndLookupSourcesFillTheKeyFields) {
    TMDTableNode* goods = Table(DemoGoodsNode);
    // The page is driven directly, without a modal loop. The dialog edits the separate node passed
    // here, and as OK is not pressed in this test, the goods node in the catalog must end as it
    // began.
    auto dialog = std::make_unique<TfrmEditMDNode>(catalog.get(), goods, std::make_unique<TMDTableNode>());
    dialog->Prepare();
    TfraMDColumns& page = *static_cast<TfrmMDTableEd*>(dialog->Editor())->tshColumns();
    EXPECT_EQ(page.objectName(), QStringLiteral("tshColumns"));

    // CATEGORY: a dictionary list with its source among the choices.
    page.SetCurrentIndex(1);
    EXPECT_TRUE(page.RowEnabled(QStringLiteral("LookupNodeID")));
    EXPECT_TRUE(page.RowEnabled(QStringLiteral("DictValidate")));
    EXPECT_FALSE(page.RowEnabled(QStringLiteral("EditMask")));
    EXPECT_FALSE(page.RowEnabled(QStringLiteral("Name"))) << "a data field's alias is its name";
    // Every table node of the catalog is a source, those not marked as dictionaries too.
    const QString categories = GUIDToString(DemoCategoriesNode);
    const TLookupSources& sources = page.LookupSources();
    // The first choice is the null GUID, meaning no source; the dictionaries and the other tables
    // follow it.
    EXPECT_EQ(sources.Values.value(0), GUIDToString(GUID_NULL));
    for (const TGUID& id : {DemoCategoriesNode, DemoGoodsNode, DemoCustomersNode, DemoReceiptsNode})
        EXPECT_TRUE(sources.Values.contains(GUIDToString(id))) << GUIDToString(id).toStdString();
    // The dictionary first, the other tables by caption.
    EXPECT_EQ(sources.Values.value(1), categories);
    // Skips the null choice and the categories, leaving the part that must be ordered by caption
    // regardless of case.
    QStringList captions = sources.Descriptions.mid(2);
    EXPECT_TRUE(std::is_sorted(captions.begin(), captions.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }));
    EXPECT_EQ(page.Row(QStringLiteral("LookupKeyField"))->Values(), (QStringList{"ID", "NAME", "PARENTID", "SORTNO"}))
        << "the demo's categories offer their own columns";

    // Choosing the goods themselves offers the working copy's columns; the separator is refused.
    page.Row(QStringLiteral("LookupNodeID"))->SetText(GUIDToString(goods->ID()));
    // Eight are the goods' own columns, offered alike for the key and for the result.
    EXPECT_EQ(page.Row(QStringLiteral("LookupKeyField"))->Values().size(), 8);
    EXPECT_EQ(page.Row(QStringLiteral("LookupResultField"))->Values(),
              page.Row(QStringLiteral("LookupKeyField"))->Values());
    page.Row(QStringLiteral("LookupNodeID"))->SetText(LookupSeparatorValue);
    // The refused separator leaves the source chosen before it in place.
    EXPECT_EQ(page.Current()->LookupNodeID(), goods->ID());
    // A source without columns of its own offers its table's fields.
    Table(DemoCategoriesNode)->Columns()->Clear();
    page.Row(QStringLiteral("LookupNodeID"))->SetText(categories);
    // The order shows where the names come from: the node's columns gave NAME before PARENTID, the
    // table's fields give PARENTID first.
    EXPECT_EQ(page.Row(QStringLiteral("LookupKeyField"))->Values(), (QStringList{"ID", "PARENTID", "NAME", "SORTNO"}));

    // A new lookup takes its source's key until another is picked.
    page.AddColumn();
    page.Row(QStringLiteral("EditControl"))->SetText(QString::number(ectDictList));
    page.Row(QStringLiteral("LookupNodeID"))->SetText(GUIDToString(DemoCustomersNode));
    EXPECT_EQ(page.Current()->GetStrProp(csLookupKeyField), QStringLiteral("ID"));
    EXPECT_EQ(page.Row(QStringLiteral("LookupKeyField"))->Text(), QStringLiteral("ID"));
    page.Row(QStringLiteral("LookupKeyField"))->SetText(QStringLiteral("NAME"));
    page.Row(QStringLiteral("LookupNodeID"))->SetText(categories);
    EXPECT_EQ(page.Current()->GetStrProp(csLookupKeyField), QStringLiteral("NAME"));
    // Takes the trial column away again, so that the positions used below, 3 and 7, count the
    // original eight columns.
    page.DeleteColumn();

    // UNIT: a pick list; switching it to an input field switches the rows.
    page.SetCurrentIndex(3);
    EXPECT_EQ(page.Row(QStringLiteral("PickList"))->Caption(), QStringLiteral("Список значений"));
    page.Row(QStringLiteral("EditControl"))->SetText(QString::number(ectInput));
    EXPECT_EQ(page.Row(QStringLiteral("PickList"))->Caption(), QStringLiteral("Назначения"));
    EXPECT_TRUE(page.RowEnabled(QStringLiteral("EditMask")));
    EXPECT_FALSE(page.RowEnabled(QStringLiteral("LookupNodeID")));

    // A data field's name renames its alias; a name another column has is refused.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        // Lower case on purpose: the alias clashes with PRICE all the same. The message names the
        // other column by its caption, and both the column and the row go back to UNIT.
        page.Row(QStringLiteral("SQLExpression"))->SetText(QStringLiteral("price"));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Псевдоним \"price\" уже есть у колонки \"Цена\"."));
    }
    EXPECT_EQ(page.Current()->Name(), QStringLiteral("UNIT"));
    EXPECT_EQ(page.Row(QStringLiteral("SQLExpression"))->Text(), QStringLiteral("UNIT"));
    page.Row(QStringLiteral("SQLExpression"))->SetText(QStringLiteral("MEASURE"));
    EXPECT_EQ(page.Current()->Name(), QStringLiteral("MEASURE"));

    // The field picker: the alias follows, a caption already set stays.
    TfraMDColumns::PickDBFieldHook = [](const QStringList& names) { return int(names.indexOf(QStringLiteral("UNIT"))); };
    page.RowButtonClick(*page.Row(QStringLiteral("SQLExpression")), 0);
    EXPECT_EQ(page.Current()->Name(), QStringLiteral("UNIT"));
    EXPECT_EQ(page.Current()->Caption(), QStringLiteral("Ед. изм."));

    // Dragging the first column onto the last row: it is last and current.
    const QString first = page.Columns().Item(0)->Name();
    // The second argument is the position the column ends at: with eight columns, 7 is the last,
    // and the other seven each move up by one.
    page.MoveColumnTo(0, 7);
    EXPECT_EQ(page.Columns().Item(7)->Name(), first);
    EXPECT_EQ(page.CurrentIndex(), 7);
    EXPECT_EQ(page.dgrColumns()->currentRow(), 7);
    EXPECT_EQ(page.Row(QStringLiteral("Name"))->Text(), first);

    // "Добавить все" twice adds each field once; "Удалить" goes down to no column.
    auto* editor = static_cast<TfrmMDTableEd*>(dialog->Editor());
    // The table has to be located before its fields are read; their number is what adding all
    // columns is measured against.
    ASSERT_TRUE(editor->LocateDBTable());
    const size_t fields = editor->DBTableFields().size();
    ASSERT_GE(fields, 8u);
    // Ends only if each call removes a column and leaves another one current for the next call.
    while (page.Columns().Count() > 0)
        page.DeleteColumn();
    EXPECT_FALSE(page.btnDelete()->isEnabled());
    page.AddAllColumns();
    // The second call finds each field already present and must add none, so the count stays equal
    // to the number of table fields.
    page.AddAllColumns();
    EXPECT_EQ(size_t(page.Columns().Count()), fields);
    EXPECT_TRUE(page.btnDelete()->isEnabled());
    EXPECT_EQ(goods->Columns()->Count(), 8) << "the catalog node waits for OK";
}

TEST_F(MDColumnsPageEditor, TheExpressionEditorRefusesWhatDoesNotParse) {
    TMDColumns columns;
    static_cast<TMDColumnItem*>(columns.Add())->SetName(QStringLiteral("QTY"));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    bool stayedOpen = false;
    WhenModal([&stayedOpen](QWidget* window) {
        auto* editor = qobject_cast<TfrmExprEditor*>(window);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->lstColumns()->count(), 1);
        editor->lstColumns()->setCurrentRow(0);
        editor->InsertSelectedEntry();
        editor->InsertText(QStringLiteral("*"));
        // Typed straight at the text cursor, past InsertText, as a user would enter a character
        // that does not parse.
        editor->mResultExpr()->textCursor().insertText(QStringLiteral("?"));
        PressButton(window, QStringLiteral("OK"));
        // Delivers the calls queued for the window at once, so that the first OK has been dealt
        // with before visibility is read.
        QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
        stayedOpen = window->isVisible();
        // Replaces the faulty text so that the second OK is accepted; otherwise the modal Execute
        // below would not return.
        editor->mResultExpr()->setPlainText(QStringLiteral("QTY * 2"));
        PressButton(window, QStringLiteral("OK"));
    });
    QString text = QStringLiteral("");
    EXPECT_TRUE(TfrmExprEditor::Execute(TfrmExprEditor::emCaption, &columns, nullptr, {}, text));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(text, QStringLiteral("QTY * 2"));
    // One message for two presses of OK: the corrected text raised none.
    ASSERT_EQ(answers.Requests().size(), 1u);
    // Column 7 matches "QTY * ?": the name takes 1 to 3, the asterisk 5, and the question mark 7,
    // with a space on either side of the asterisk.
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(QStringLiteral("Ошибка в выражении (строка 1, столбец 7)")))
        << answers.Requests()[0].Text.toStdString();
}

TEST_F(MDColumnsPageEditor, PickListValuesAreKeptOnCancelAndTakenOnOk) {
    const QList<QImage> images = {QImage(16, 16, QImage::Format_ARGB32), QImage(16, 16, QImage::Format_ARGB32)};
    // Each line is description=value, and the grid shows them the other way round: "штука=шт" puts
    // "шт" in column 1 and "штука" in column 2.
    QString values = QStringLiteral("штука=шт\r\nпачка=пачка");
    QString imageIndexes = QStringLiteral("1");
    // Declared outside the loop so that the messages of both passes are counted together; a single
    // answer is enough, since Cancel asks nothing.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    for (const char* button : {"Отмена", "OK"}) {
        SCOPED_TRACE(button);
        WhenModal([button](QWidget* window) {
            auto* form = qobject_cast<TfrmEditPickListValues*>(window);
            ASSERT_NE(form, nullptr);
            QTableWidget* grid = form->dgrValues();
            ASSERT_EQ(grid->rowCount(), 2);
            EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("шт"));
            EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("штука"));
            // The new row is appended as row 2, after the two that were read.
            PressButton(window, QStringLiteral("Добавить"));
            grid->item(2, 1)->setText(QStringLiteral("кг"));
            grid->item(2, 2)->setText(QStringLiteral("вес = масса"));
            // Deletes "пачка", so the row with "кг" moves from 2 to 1; the correction further down
            // addresses it there.
            grid->setCurrentCell(1, 1);
            PressButton(window, QStringLiteral("Удалить"));
            PressButton(window, QString::fromUtf8(button));
            QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
            // After Cancel the form is closed and the pass is over. After OK it is still open
            // because of the refused description, which is then corrected.
            if (!window->isVisible()) return;
            // A description with "=" could not be read back: refused, the form stays.
            grid->item(1, 2)->setText(QStringLiteral("вес"));
            PressButton(window, QStringLiteral("OK"));
        });
        const bool ok = TfrmEditPickListValues::Execute(QStringLiteral("Список значений"), images, imageIndexes, values);
        EXPECT_EQ(ok, qstrcmp(button, "OK") == 0);
    }
    ASSERT_EQ(answers.Requests().size(), 1u) << "only OK checks";
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Описание значения не может содержать знак \"=\"."));
    EXPECT_EQ(values, QStringLiteral("штука=шт\r\nвес=кг"));
    // One index per row: the first keeps its image 1 and the added row, given no image, is written
    // as -1.
    EXPECT_EQ(imageIndexes, QStringLiteral("1,-1"));
}

} // namespace
