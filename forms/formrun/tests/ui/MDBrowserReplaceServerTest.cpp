// Find and replace in the goods' window on a demo site (the real ServerHost, the shop's seller
// logged in, SQLite and PostgreSQL): rows chosen by a condition or by the grid's selection get
// typed values, dictionary values and formula values, taken literally; unchecked values, the ID
// field, comment lines and POSTID are left alone; a formula that fails names the row and changes
// nothing; a row the server refuses keeps the whole replacement pending with the server's reason;
// the replace form's "Применить" runs it. Also the import (new keys only, as rows or as statements
// for reading), the record copy (a new row, or the copy targets into the current row) and the
// formula recalculation.

#include "BrowserSiteFixture.h"

#include "formrun/frmMDBrowserLookup.h"
#include "formrun/frmMDReplaceValues.h"

#include <catalog/MDColumns.h>
#include <coreui/QzBtnsPnl.h>
#include <ctrlkit/QzDBGrid.h>
#include <widgets/FilterBox.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <map>

namespace {

// The shop's seller changes the goods (every goods row in one window).
struct MDBrowserReplaceServer : BrowserSite {
    void SetUp() override {
        BrowserSite::SetUp();
        if (catalog) WithoutGoodsNavigator();
    }
    // Picks the row of this ID in the form's dictionary window once it is up, and presses OK.
    void PickInDictionary(TfrmMDBrowser& form, int id, QString* caption = nullptr) {
        During([&form, id, caption] {
            TfrmMDBrowserLookup& lookup = *form.Dicts().frmLookup();
            if (caption) *caption = lookup.Form() ? lookup.Form()->windowTitle() : QString();
            ASSERT_TRUE(lookup.LookupDataSet()->Locate(U8("ID"), Variant(id)));
            lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbOk);
        });
    }

    // A field of the goods the server holds now, by ID.
    std::map<int, QString> StoredGoods(const char* field) {
        std::map<int, QString> values;
        for (const QString& line : Stored(DemoGoodsNode, field)) {
            QString value = line.section(u':', 1);
            value.replace(u',', u'.');
            bool number = false;
            const double asNumber = value.toDouble(&number);
            values[line.section(u':', 0, 0).toInt()] = number ? QString::number(asNumber) : value;
        }
        return values;
    }

    // The goods of these IDs selected in the window's grid.
    static void SelectGoods(TfrmMDBrowser& form, const std::vector<int>& ids) {
        TQzDBGrid& grid = *form.dgrMDBrowser();
        grid.SetMultiSelect(true);
        TQzADOClientDataSet& goods = form.cdsMDBrowser();
        QItemSelection rows;
        for (int id : ids) {
            ASSERT_TRUE(goods.Locate(U8("ID"), Variant(id)));
            rows.select(grid.Model()->index(goods.RecNo() - 1, 0), grid.Model()->index(goods.RecNo() - 1, 0));
        }
        goods.First();
        grid.selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TMDReplaceValue Typed(const char* field, const char* value, bool checked = true) {
    TMDReplaceValue entry;
    entry.Field = U8(field);
    entry.Value = U8(value);
    entry.Checked = checked;
    return entry;
}

TEST_P(MDBrowserReplaceServer, RowsByConditionOrSelectionTakeValuesAndFormulas) {
    const struct {
        const char* Case;
        std::vector<TMDReplaceValue> Values;
        QStringList Formulas;
        const char* Condition;
        bool UseSelection;
        std::vector<int> Selected;
        const char* Field;
        std::map<int, QString> Changed; // the rows of Field that change, as stored afterwards
    } cases[] = {
        {"a formula over the rows of a condition",
         {},
         {U8("PRICE=PRICE*2")},
         "CATEGORY = 6 or CATEGORY = 7",
         false,
         {},
         "PRICE",
         {{1, U8("51")}, {2, U8("24")}}},
        {"a typed value over the selected rows, quotes and % as typed",
         {Typed("UNIT", "уп'к %")},
         {},
         "",
         true,
         {3, 5},
         "UNIT",
         {{3, U8("уп'к %")}, {5, U8("уп'к %")}}},
        {"no rows selected: the condition decides",
         {},
         {U8("QTY=QTY+1")},
         "ID = 4",
         true,
         {},
         "QTY",
         {{4, U8("121")}}},
        {"a condition's text is compared literally",
         {Typed("NAME", "x")},
         {},
         "NAME = 'Ручка'' or ''1''=''1'",
         false,
         {},
         "NAME",
         {}},
        {"unchecked values, the ID, comments and POSTID stay out",
         {Typed("UNIT", "никогда", false), Typed("ID", "99")},
         {U8(";QTY=0"), U8("POSTID=1"), U8("ID=99"), U8("QTY=QTY+5")},
         "ID = 1",
         false,
         {},
         "QTY",
         {{1, U8("405")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TfrmMDBrowser* form = Open(DemoGoodsNode);
        ASSERT_NE(form, nullptr);
        std::map<int, QString> expected = StoredGoods(c.Field);
        for (const auto& [id, value] : c.Changed)
            expected[id] = value;
        const std::map<int, QString> ids = StoredGoods("ID");
        if (!c.Selected.empty()) SelectGoods(*form, c.Selected);
        form->Import().ReplaceValues().Values = c.Values;
        form->Import().ReplaceValues().Formulas = c.Formulas;
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Да"))});
            EXPECT_TRUE(form->Import().ReplaceItemValues(*form->Items().GetItem(0), afmFromBuffer,
                                                         U8("Замена..."), U8(c.Condition), c.UseSelection));
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserApplyNewValues);
        }
        EXPECT_EQ(form->Import().ApplyFieldsMode, afmNone);
        EXPECT_EQ(form->Saving().SaveData(), true);
        EXPECT_EQ(StoredGoods(c.Field), expected);
        EXPECT_EQ(StoredGoods("ID"), ids);
        CloseAll();
    }
}

TEST_P(MDBrowserReplaceServer, AFailingFormulaNamesTheRowAndChangesNothing) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    const std::map<int, QString> before = StoredGoods("PRICE");
    // Every row doubles its price; the one of 350 pieces cannot be worked out.
    form->Import().ReplaceValues().Formulas = {U8("PRICE=PRICE*2"), U8("QTY=QTY div (QTY - 350)")};
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Да"))});
    try {
        form->Import().ReplaceItemValues(*form->Items().GetItem(0), afmFromBuffer, U8("Замена..."), QString(),
                                         false);
        FAIL() << "the formula should have failed";
    } catch (const EMDReplaceError& e) {
        EXPECT_TRUE(e.Message().contains(U8("QTY"))) << e.Message().toStdString();
        // The row is named by its place in the window, which is the server's order of the rows.
        EXPECT_TRUE(QRegularExpression(U8("^Запись \\d+: ")).match(e.Message()).hasMatch())
            << e.Message().toStdString();
    }
    EXPECT_EQ(form->Import().ApplyFieldsMode, afmNone);
    std::map<int, QString> shown;
    for (goods.First(); !goods.Eof(); goods.Next())
        shown[goods.FieldByName(U8("ID"))->AsInteger()] =
            QString::number(goods.FieldByName(U8("PRICE"))->AsFloat());
    EXPECT_EQ(shown, before) << "the window shows the prices as they were";
    EXPECT_EQ(goods.GetChangeCount(), 0) << "nothing is pending";
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(StoredGoods("PRICE"), before);
}

TEST_P(MDBrowserReplaceServer, ARowTheServerRefusesKeepsTheWholeReplacementPending) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    const std::map<int, QString> before = StoredGoods("PRICE");
    form->Import().ReplaceValues().Formulas = {U8("PRICE=PRICE+1")};
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Да"))});
        ASSERT_TRUE(form->Import().ReplaceItemValues(*form->Items().GetItem(0), afmFromBuffer,
                                                     U8("Замена..."), QString(), false));
    }
    // The cartridges moved to a category that does not exist: the server refuses that row, and
    // with it the whole apply.
    form->Import().ReplaceValues().Formulas.clear();
    form->Import().ReplaceValues().Values = {Typed("CATEGORY", "999")};
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Да"))});
        ASSERT_TRUE(form->Import().ReplaceItemValues(*form->Items().GetItem(0), afmFromBuffer,
                                                     U8("Замена..."), U8("ID = 6"), false));
    }
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(form->Saving().SaveData());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(RSMDBrowserSaveRefused.trimmed()));
    EXPECT_EQ(StoredGoods("PRICE"), before);
    EXPECT_GT(form->cdsMDBrowser().GetChangeCount(), 0) << "the rows stay pending";
}

TEST_P(MDBrowserReplaceServer, TheReplaceFormsApplyButtonRunsTheReplacement) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    TfrmMDReplaceValues dialog(*form);
    EXPECT_EQ(dialog.windowTitle(), RSMDReplaceCaption);
    ASSERT_EQ(dialog.ChosenItem(), form->Items().GetItem(0));
    EXPECT_TRUE(dialog.FieldChoices().contains(U8("Наименование=NAME")));
    EXPECT_FALSE(dialog.FieldChoices().join(u',').contains(U8("=W,")));
    ASSERT_EQ(dialog.AddValue(Typed("NAME", "Ручка \"синяя\" 100%")), 0);
    TFilterCondition& condition = dialog.ReplaceFltBld().AddItem();
    condition.FieldName = U8("ID");
    condition.Template = ftEqual;
    condition.Value = U8("1");
    dialog.fbxFindAndReplace()->Reload();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Да"))});
        dialog.ButtonClick(TfrmMDReplaceValues::rbApply);
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_TRUE(dialog.Values().empty()) << "the value list is emptied after the run";
    EXPECT_TRUE(dialog.ReplaceFltBld().Items().empty());
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(StoredGoods("NAME")[1], U8("Ручка \"синяя\" 100%"));
    EXPECT_EQ(StoredGoods("NAME")[2], U8("Карандаш чернографитный"));
}

TEST_P(MDBrowserReplaceServer, ImportCopyAndRecalculationOfTheGoods) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    TCustomQzContentNode* supply = form->Import().GetAutoImportSrcNode(*form->GetTableNode());
    ASSERT_NE(supply, nullptr) << "the goods import from the supplier's list";
    EXPECT_EQ(supply->GetText(), U8("Новые поступления от поставщика"));
    // The seller may not add goods: her import is refused by name, and nothing comes in.
    try {
        form->Import().ImportData(goods, impInsertRows, *supply);
        ADD_FAILURE() << "a seller imported goods";
    } catch (const EDatabaseError& refused) {
        EXPECT_EQ(refused.Message(), U8("Добавление записей в документ «Товары» запрещено."));
    }
    EXPECT_EQ(goods.GetChangeCount(), 0);
    // For a role that adds goods the rows come from the server's view (not saved here).
    form->Items().GetItem(0)->EditMode = emEnabled;
    const struct {
        const char* Case;
        int Added;
    } imports[] = {{"new keys only: 8, 9 and 10, not 3", 3}, {"the same source again adds nothing", 0}};
    for (const auto& c : imports) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(form->Import().ImportData(goods, impInsertRows, *supply), c.Added);
        EXPECT_EQ(form->Import().ApplyFieldsMode, afmNone);
        EXPECT_EQ(goods.RecordCount(), 10);
    }
    ASSERT_TRUE(goods.Locate(U8("ID"), Variant(9)));
    EXPECT_EQ(goods.FieldByName(U8("NAME"))->AsString(), U8("Блокнот на спирали, 80 листов"));
    ASSERT_TRUE(goods.Locate(U8("ID"), Variant(3)));
    EXPECT_EQ(goods.FieldByName(U8("PRICE"))->AsFloat(), 310.0) << "a known key keeps the shop's row";
    goods.CancelUpdates();

    // A source without the key field is refused before it is read.
    TMDViewNode keyless;
    keyless.SetProviderName(U8("NoSuchProvider"));
    static_cast<TMDViewColumnItem*>(keyless.Columns()->Add())->SetName(U8("NAME"));
    try {
        form->Import().ImportData(goods, impInsertRows, keyless);
        ADD_FAILURE() << "a source without the key was imported";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(U8("ключевого поля \"ID\""))) << e.Message().toStdString();
    }
    EXPECT_EQ(goods.GetChangeCount(), 0);

    // Recalculation: every row gets its formula values, in one save.
    TMDBrowserItem& item = *form->Items().GetItem(0);
    item.CalcFields().Add(U8("QTY=QTY+1"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_TRUE(form->Import().UpdFormulas(item));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserRecalcDone.arg(U8("Товары")));
    }
    item.CalcFields().Clear();
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(StoredGoods("QTY").at(1), U8("401"));
    EXPECT_EQ(StoredGoods("QTY").at(7), U8("26"));

    // Copy: a new posted row like the current one, the key left for the new row; where the
    // database gives no key by itself (PostgreSQL here) the copy is refused and leaves nothing.
    ASSERT_TRUE(goods.Locate(U8("ID"), Variant(2)));
    const int rows = goods.RecordCount();
    bool refused = false;
    try {
        form->Import().DoCopyRecord(&goods);
    } catch (const Exception& e) {
        refused = true;
        EXPECT_TRUE(e.Message().contains(U8("Код"))) << e.Message().toStdString();
    }
    EXPECT_EQ(refused, GetParam() == TSqlEngine::PostgreSQL);
    EXPECT_EQ(goods.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(goods.RecordCount(), refused ? rows : rows + 1);
    if (!refused) {
        EXPECT_EQ(goods.FieldByName(U8("NAME"))->AsString(), U8("Карандаш чернографитный"));
        EXPECT_TRUE(goods.FieldByName(U8("ID"))->IsNull());
    }
    goods.CancelUpdates();
}

TEST_P(MDBrowserReplaceServer, ADictionaryValueGivesTheKeyOfThePickedRecord) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    TfrmMDReplaceValues dialog(*form);
    ASSERT_EQ(dialog.AddValue(Typed("CATEGORY", "")), 0);
    QString caption;
    PickInDictionary(*form, 2, &caption);
    dialog.PickValue(0);
    EXPECT_EQ(caption, U8("Категория"));
    const TMDReplaceValue picked = dialog.Values().at(0);
    EXPECT_TRUE(picked.FromDictionary);
    EXPECT_EQ(picked.Value, U8("2"));
    EXPECT_EQ(picked.DisplayText, U8("Бумага"));
    EXPECT_EQ(picked.DbField, U8("CATEGORY"));
    TFilterCondition& condition = dialog.ReplaceFltBld().AddItem();
    condition.FieldName = U8("ID");
    condition.Template = ftEqual;
    condition.Value = U8("1");
    dialog.fbxFindAndReplace()->Reload();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Да"))});
        dialog.ButtonClick(TfrmMDReplaceValues::rbApply);
    }
    EXPECT_TRUE(form->Saving().SaveData());
    // The column holds the key itself: it takes the key, not the category's name.
    EXPECT_EQ(StoredGoods("CATEGORY")[1], U8("2"));
    EXPECT_EQ(StoredGoods("CATEGORY")[2], U8("7"));
}

TEST_P(MDBrowserReplaceServer, CopyingIntoTheCurrentRecordSetsTheCopyTargets) {
    EXPECT_TRUE(Node(DemoOrdersNode).TableOptions() & tnoCopyToRecMode)
        << "the demo's orders repeat an order";
    TMDTableNode& node = Node(DemoGoodsNode);
    node.SetTableOptions(node.TableOptions() | tnoCopyToRecMode);
    node.CopyFieldMap()->SetText(U8("PRICE=PRICE*2\nQTY=QTY\nNOSUCH=1"));
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    const std::map<int, QString> quantities = StoredGoods("QTY");
    const int rows = goods.RecordCount();

    // Cancelled: the row stays as it was.
    ASSERT_TRUE(goods.Locate(U8("ID"), Variant(2)));
    During([form] { form->Dicts().frmLookup()->ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbCancel); });
    form->Import().DoCopyRecord(&goods);
    EXPECT_EQ(goods.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(goods.GetChangeCount(), 0);

    // The stapler chosen: the pencils take its doubled price and its quantity, in the current row,
    // not posted; no new row.
    QString caption;
    PickInDictionary(*form, 3, &caption);
    form->Import().DoCopyRecord(&goods);
    EXPECT_EQ(caption, RSMDBrowserCopyRecord);
    EXPECT_EQ(goods.State(), TDataSetState::dsEdit);
    EXPECT_EQ(goods.RecordCount(), rows);
    EXPECT_EQ(goods.FieldByName(U8("ID"))->AsInteger(), 2);
    EXPECT_EQ(goods.FieldByName(U8("PRICE"))->AsFloat(), 620.0);
    EXPECT_EQ(goods.FieldByName(U8("QTY"))->AsString(), quantities.at(3));
    goods.Post();
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(StoredGoods("PRICE").at(2), U8("620"));
    EXPECT_EQ(StoredGoods("QTY").at(2), quantities.at(3));
    EXPECT_EQ(StoredGoods("PRICE").at(3), U8("310"));
}

TEST_P(MDBrowserReplaceServer, AnImportIntoTheScriptIsForReadingAndItsRowsGoAsRows) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    TCustomQzContentNode* supply = form->Import().GetAutoImportSrcNode(*form->GetTableNode());
    ASSERT_NE(supply, nullptr);
    const QStringList ids = Stored(DemoGoodsNode, "ID");
    // A role that adds goods (the sellers do not; the server still refuses their rows).
    form->Items().GetItem(0)->EditMode = emEnabled;

    // The script window with nothing pending: its text is for reading, "Применить" is off.
    bool readOnly = false, applyEnabled = true;
    QString text = U8("?");
    During([&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* memo = window->findChild<QPlainTextEdit*>(U8("mInsertScript"));
        ASSERT_NE(memo, nullptr);
        readOnly = memo->isReadOnly();
        text = memo->toPlainText();
        applyEnabled = window->findChild<QPushButton*>(U8("btnApply"))->isEnabled();
        window->reject();
    });
    form->Import().ShowSQLScript();
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(applyEnabled);

    // The supplier's goods of new keys as statements; the window's rows stay as they were.
    EXPECT_EQ(form->Import().ImportData(goods, impGenScript, *supply), 3);
    ASSERT_EQ(form->Import().ImportScript().size(), 3);
    for (const QString& statement : form->Import().ImportScript())
        EXPECT_TRUE(statement.startsWith(U8("insert into goods ("))) << statement.toStdString();
    EXPECT_TRUE(form->Import().ImportScript().join(u'\n').contains(U8("'Блокнот на спирали, 80 листов'")));
    EXPECT_FALSE(form->Import().ImportScript().join(u'\n').contains(U8("'Степлер настольный'")))
        << "a known key";
    EXPECT_EQ(goods.GetChangeCount(), 0);

    // Applied, the rows go to the server as new rows in one apply; the seller adds no goods, so
    // the server refuses them all and they stay pending with its reason.
    EXPECT_EQ(form->Import().ApplyImportScript(), 3);
    EXPECT_EQ(goods.GetChangeCount(), 3);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(form->Saving().SaveData());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(RSMDBrowserSaveRefused.trimmed()));
    EXPECT_EQ(Stored(DemoGoodsNode, "ID"), ids);
    EXPECT_EQ(goods.GetChangeCount(), 3);
    goods.CancelUpdates();
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserReplaceServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserReplaceServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
