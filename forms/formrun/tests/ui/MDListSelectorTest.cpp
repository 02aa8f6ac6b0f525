// The list picker over the demo's goods with rows of its own: the TagFields copy values worked out
// from the picked record, CheckExists refuses a key the target holds already, a multi-select of
// three rows appends three records in one pick, and a target gone before the pick gets nothing.

#include "formrun/frmMDListSelector.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <modkit/FormClasses.h>

#include <QItemSelectionModel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The literals hold Cyrillic text, so they are decoded as UTF-8 explicitly and do not depend on
// the local 8-bit encoding.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The type stays ftUnknown because the same helper carries strings, flags and object references;
// the value's own Variant says what it is.
void Put(TQzParams& params, const char* name, const Variant& value) {
    params.CreateParamEx(TFieldType::ftUnknown, Q(name), QString(), QString(), poHidden, TParamType::ptInput)
        ->SetValue(value);
}

// The order lines the picker writes into: the items of a calling form over a dataset of its own.
struct TOrderLines {
    // Declaration order matters: source is built from the address of lines, and destruction runs
    // backwards, so items and source go before the dataset they refer to.
    TQzADOClientDataSet lines;
    TDataSource source{&lines};
    TMDBrowserItems items;

    explicit TOrderLines(TMDTableNode& orders) {
        lines.SetAppServerMode(false);
        // AppendRecord fills fields in this order, so the tests' {10, 2, empty, empty, empty}
        // means ID 10 and GOODS 2.
        lines.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
        lines.FieldDefs().Add(Q("GOODS"), TFieldType::ftInteger);
        lines.FieldDefs().Add(Q("NOTE"), TFieldType::ftString, 80);
        lines.FieldDefs().Add(Q("PRICE"), TFieldType::ftFloat);
        lines.FieldDefs().Add(Q("QTY"), TFieldType::ftFloat);
        lines.CreateDataSet();
        // The entry ties the dataset to the orders node. Params passes that node's provider name
        // along with this list, and TargetDataSet is expected to resolve the two to lines.
        items.Add(&lines, &source, nullptr, orders.GetText())->SetNode(&orders);
    }

    // Walks the dataset's own cursor, so the record that was current before the call is not
    // current afterwards. Values come in dataset order, and an empty dataset gives an empty list.
    QStringList Goods() {
        QStringList goods;
        for (lines.First(); !lines.Eof(); lines.Next())
            goods << lines.FieldByName(Q("GOODS"))->AsString();
        return goods;
    }
};

class MDListSelector : public ::testing::Test {
protected:
    // The catalog is made afresh for each test, so changes a test makes to its nodes stay within
    // that test.
    MDListSelector() : catalog(MakeDemoCatalog()) {
        goods = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
        orders = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersNode));
        // The goods' script is no part of these tests.
        goods->SetScriptFile(QString());
    }

    // The picker's rows, as the server would give them.
    static void FillGoods(TfrmListSelector& picker) {
        TQzADOClientDataSet& rows = picker.cdsMDBrowser();
        rows.SetAppServerMode(false);
        // The rows are opened for writing only while they are filled; read-only is set again
        // below, so the tests pick from a list that cannot be edited.
        rows.SetReadOnly(false);
        rows.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
        rows.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 60);
        rows.FieldDefs().Add(Q("MEASURE"), TFieldType::ftString, 10);
        rows.FieldDefs().Add(Q("PRICE"), TFieldType::ftFloat);
        rows.CreateDataSet();
        // The apostrophe is deliberate test data: NAME goes through the expression NAME + ', ' +
        // MEASURE, where an apostrophe also delimits strings, and has to come out unchanged.
        rows.AppendRecord({Variant(1), Variant(Q("Ручка O'Brien")), Variant(Q("шт")), Variant(25.5)});
        rows.AppendRecord({Variant(2), Variant(Q("Карандаш")), Variant(Q("шт")), Variant(12.0)});
        rows.AppendRecord({Variant(3), Variant(Q("Бумага")), Variant(Q("пачка")), Variant(420.0)});
        rows.AppendRecord({Variant(4), Variant(Q("Тетрадь")), Variant(Q("шт")), Variant(65.0)});
        rows.SetReadOnly(true);
        // Leaves the cursor on ID 1. The test with "#" picks without a Locate and relies on this.
        rows.First();
    }

    // Sets up a pick into target. The TagFields entries read "target field = expression over the
    // picked row": a PRICE of 25.5 gives a QTY of 51. NOSUCH is no field of the target, and a pick
    // is still expected to succeed with it in the list.
    void Params(TQzParams& params, TOrderLines& target, const char* multiSelect, const char* checkExists) {
        Put(params, "MDNode", Variant(GUIDToString(DemoGoodsNode)));
        Put(params, "TagDataProvider", Variant(orders->ProviderName()));
        // Only a reference to the caller's items travels in the parameter, so target has to be
        // alive when Setup reads it.
        Put(params, "_MDBrowserItems_", Variant::FromObject(&target.items));
        Put(params, "MultiSelect", Variant(Q(multiSelect)));
        Put(params, "CheckExists", Variant(Q(checkExists)));
        // A comma list: lines with blanks or commas go in double quotes.
        Put(params, "TagFields",
            Variant(Q("GOODS=ID,\"NOTE=NAME + ', ' + MEASURE\",\"QTY=PRICE * 2\",NOSUCH=1")));
    }

    std::unique_ptr<TQzContents> catalog;
    // Both point at nodes found in the catalog above and are not released here; they are usable
    // only as long as the catalog lives.
    TMDTableNode* goods = nullptr;
    TMDTableNode* orders = nullptr;
};

TEST_F(MDListSelector, TagFieldsCopyComputedValuesAndCheckExistsRefusesADuplicate) {
    ASSERT_TRUE(goods && orders);
    TOrderLines target(*orders);
    TfrmListSelector picker;
    {
        // The parameters are gone when this block ends, so the picks below also show that the
        // picker keeps what it needs from Setup.
        TQzParams params;
        Params(params, target, "1", "GOODS");
        picker.Setup(params, goods);
    }
    FillGoods(picker);
    EXPECT_EQ(picker.TargetDataSet(), &target.lines);
    EXPECT_TRUE(picker.MultiSelect());

    ASSERT_TRUE(picker.cdsMDBrowser().Locate(Q("ID"), Variant(1)));
    ASSERT_TRUE(picker.Pick());
    ASSERT_EQ(target.lines.RecordCount(), 1);
    EXPECT_EQ(target.lines.FieldByName(Q("GOODS"))->AsInteger(), 1);
    EXPECT_EQ(target.lines.FieldByName(Q("NOTE"))->AsString(), Q("Ручка O'Brien, шт"));
    EXPECT_DOUBLE_EQ(target.lines.FieldByName(Q("QTY"))->AsFloat(), 51.0);
    // With CheckExists the picked record leaves the list.
    EXPECT_EQ(picker.cdsMDBrowser().RecordCount(), 3);
    // The count alone would not tell which record left, so the picked key itself is looked up.
    EXPECT_FALSE(picker.cdsMDBrowser().Locate(Q("ID"), Variant(1)));

    // A key the target holds already (added there by hand) is refused with a message.
    target.lines.AppendRecord({Variant(10), Variant(2), Variant(), Variant(), Variant()});
    // GOODS is computed from the picked ID, so row 2 collides with the GOODS 2 just added,
    // although that record's own ID is 10.
    ASSERT_TRUE(picker.cdsMDBrowser().Locate(Q("ID"), Variant(2)));
    // The scope answers the message box with Enter, so the test does not wait for a user, and
    // records the request for the checks below.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(picker.Pick());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSRecordExists);
    // One record from the first pick and one added by hand; the refused pick must leave no
    // half-filled record behind.
    EXPECT_EQ(target.lines.RecordCount(), 2);

    // "#" checks nothing: the same key goes in twice.
    TOrderLines free(*orders);
    TfrmListSelector again;
    {
        TQzParams params;
        Params(params, free, "1", "#");
        again.Setup(params, goods);
    }
    FillGoods(again);
    // There is no Locate here: the cursor is on ID 1 from FillGoods. Since "#" also leaves the
    // picked row in the list, the second pick takes the same record again.
    EXPECT_TRUE(again.Pick());
    EXPECT_TRUE(again.Pick());
    EXPECT_EQ(free.Goods(), (QStringList{Q("1"), Q("1")}));
}

TEST_F(MDListSelector, AMultiSelectOfThreeRowsAddsThreeRecordsInOnePick) {
    TOrderLines target(*orders);
    TfrmListSelector picker;
    {
        TQzParams params;
        Params(params, target, "1", "GOODS");
        picker.Setup(params, goods);
    }
    FillGoods(picker);
    EXPECT_EQ(picker.ButtonsPanel()->Buttons().Items(0)->Caption(), Q("Добавить"));
    EXPECT_EQ(picker.ButtonsPanel()->Buttons().Items(1)->Caption(), Q("Закрыть"));
    TQzDBGrid* grid = picker.dgrBrowser();
    ASSERT_NE(grid->selectionModel(), nullptr);
    // Row 3 is the highest index selected below, so the grid must already show all four rows for
    // the indexes to be valid.
    ASSERT_GE(grid->model()->rowCount(), 4);
    // Starts from nothing selected, so a row the grid may have marked as current is not picked as
    // well.
    grid->selectionModel()->clearSelection();
    // Rows 0, 2 and 3 hold the IDs 1, 3 and 4. Each Select adds to the selection, and Rows extends
    // it over the whole line.
    for (int row : {0, 2, 3})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(picker.Pick());
    QStringList added = target.Goods();
    // Sorting keeps the check independent of the order in which the rows were appended.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (QStringList{Q("1"), Q("3"), Q("4")}));
    EXPECT_EQ(picker.cdsMDBrowser().RecordCount(), 1);
}

// Covers the other way to name a target: a single field of the caller's dataset instead of its
// list of items, with no MultiSelect parameter at all.
TEST_F(MDListSelector, ATargetGoneBeforeThePickGetsNothing) {
    auto target = std::make_unique<TOrderLines>(*orders);
    TfrmListSelector picker;
    TQzParams params;
    Put(params, "MDNode", Variant(GUIDToString(DemoGoodsNode)));
    Put(params, "_MDBrowserCurField_", Variant::FromObject(target->lines.FieldByName(Q("GOODS"))));
    Put(params, "TagFields", Variant(Q("GOODS=ID")));
    // A single pick edits an existing record, so there has to be one: ID 1 with its GOODS still
    // empty.
    target->lines.AppendRecord({Variant(1), Variant(), Variant(), Variant(), Variant()});
    picker.Setup(params, goods);
    FillGoods(picker);
    EXPECT_FALSE(picker.MultiSelect());
    ASSERT_TRUE(picker.cdsMDBrowser().Locate(Q("ID"), Variant(3)));
    // A single pick edits the caller's current record.
    ASSERT_TRUE(picker.Pick());
    // The pick leaves the record in edit state; posting it is up to the caller, as done below.
    EXPECT_EQ(target->lines.State(), TDataSetState::dsEdit);
    EXPECT_EQ(target->lines.FieldByName(Q("GOODS"))->AsInteger(), 3);
    target->lines.Post();

    // Destroys the dataset and its fields while the picker lives on. The picker must then report
    // no target and refuse the pick instead of using the old pointer.
    target.reset();
    EXPECT_EQ(picker.TargetDataSet(), nullptr);
    EXPECT_FALSE(picker.Pick());
}

TEST_F(MDListSelector, BothPickersAreFoundByClassName) {
    RegisterListSelectors();
    for (const QString& name : {ListSelectorClassName, NavListSelectorClassName}) {
        const TFormClass formClass = GetFormClass(name);
        ASSERT_TRUE(formClass) << name.toStdString();
        std::unique_ptr<QWidget> form(formClass.create(nullptr));
        // The navigation picker must also be a TfrmListSelector, so code that knows only the plain
        // picker can drive either form.
        EXPECT_NE(dynamic_cast<TfrmListSelector*>(form.get()), nullptr);
    }
    UnRegisterListSelectors();
    EXPECT_FALSE(GetFormClass(ListSelectorClassName));
}

TEST_F(MDListSelector, ANavigationPickerWithoutNavigatorIsAPlainListAndBuildsItsTree) {
    // The demo's goods have the categories as their navigator; this picker's node has none.
    goods->Navigator()->Clear();
    TOrderLines target(*orders);
    TfrmMDNavListSelector picker;
    {
        TQzParams params;
        Params(params, target, "0", "#");
        picker.Setup(params, goods);
    }
    EXPECT_FALSE(picker.TreeMode());
    EXPECT_TRUE(picker.trvNav()->isHidden());

    // The tree of a navigator's rows: children under their parents, whatever the row order.
    TQzADOClientDataSet& nav = picker.cdsNav();
    // The navigator's rows are made by hand too, so FillTree can be checked although this picker
    // opened as a plain list.
    nav.SetAppServerMode(false);
    nav.SetReadOnly(false);
    nav.FieldDefs().Add(Q("ID"), TFieldType::ftString, 10);
    nav.FieldDefs().Add(Q("PARENTID"), TFieldType::ftString, 10);
    nav.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 40);
    nav.FieldDefs().Add(Q("SORDER"), TFieldType::ftInteger);
    nav.CreateDataSet();
    // Node 6 comes before its parent 4, so a single forward pass that attached each row to a node
    // already made would lose its place.
    nav.AppendRecord({Variant(Q("6")), Variant(Q("4")), Variant(Q("Ручки")), Variant(1)});
    nav.AppendRecord({Variant(Q("1")), Variant(), Variant(Q("Канцелярия")), Variant(1)});
    nav.AppendRecord({Variant(Q("4")), Variant(Q("1")), Variant(Q("Письменные")), Variant(1)});
    nav.AppendRecord({Variant(Q("2")), Variant(), Variant(Q("Бумага")), Variant(2)});
    // A row that names itself as its parent must neither loop nor vanish; it is expected at the
    // top level.
    nav.AppendRecord({Variant(Q("9")), Variant(Q("9")), Variant(Q("Сам себе")), Variant(3)});
    picker.FillTree();
    QTreeWidget* tree = picker.trvNav();
    // The top level holds 1 and 2, which have no parent, and 9, which is its own; 4 hangs under 1
    // and 6 under 4.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), Q("Канцелярия"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->child(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(0), Q("Ручки"));
}

} // namespace
