// The items over the real data grid: the layout and colour rules one form saves to the node's
// settings file come back in the next form's grid, the node's hidden columns stay hidden, and the
// rows the user selected are handed over as bookmarks with the cursor and the marks left where
// they were.

#include "formrun/FormRunUtils.h"
#include "formrun/GridPreparation.h"
#include "formrun/QzDBItemGrid.h"

#include "NodeSettingsFixture.h"
#include "support/ModalDriver.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/GridColors.h>
#include <ctrlkit/QzDBGrid.h>
#include <coreui/QzBtnsPnl.h>
#include <widgets/FilterBuilder.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>

#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace {

// The fixture's node and the RunNodeID of each form share this value, so all the forms count as
// runs of one node.
const TGUID GoodsNode = TGUID::Parse("{8E2A4C61-0B3D-4F5E-9A7B-1C2D3E4F5A6B}");

class FormRunGrid : public TNodeSettingsFixture {
protected:
    FormRunGrid() : TNodeSettingsFixture(QStringLiteral("Goods"), GoodsNode) {}

    // A form with one grid over rows of its own, as it stands once its rows opened.
    struct TForm {
        // The members are declared in the order they depend on each other: source on rows,
        // itemGrid on grid. They are destroyed in reverse, so nothing loses what it points to.
        TQzADOClientDataSet rows;
        TDataSource source{&rows};
        TQzDBGrid grid;
        TQzDBItemGrid itemGrid{&grid};
        TMDBrowserItems items;
        TMDBrowserItem* item = nullptr;

        // The order of steps matters: the item gets its node, then the rows open, then the grid
        // gets its columns, and the settings are loaded last, when there are columns to apply them
        // to.
        explicit TForm(TMDTableNode& node) {
            grid.setObjectName(QStringLiteral("dgrGoods"));
            grid.resize(600, 300);
            items.RunNodeID = GoodsNode;
            // The rows are made in memory, without a server behind them.
            rows.SetAppServerMode(false);
            for (const char* name : {"ID", "QTY", "W"})
                rows.FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftInteger);
            grid.SetDataSource(&source);
            item = items.Add(&rows, &source, &itemGrid, node.GetText());
            item->SetNode(&node);
            rows.CreateDataSet();
            // QTY is ten times the ID: 10, 20 and 30. The rule and the filter in the tests below
            // count on these values.
            for (int id = 1; id <= 3; ++id)
                rows.AppendRecord({Variant(id), Variant(id * 10), Variant(0)});
            rows.First();
            grid.CreateDefaultColumns();
            item->CheckLoadSettings();
        }
    };

};

// The first form lives in a block of its own and is gone before the next is made, so the settings
// it saved are all that can carry the width and the rule over.
TEST_F(FormRunGrid, TheLayoutAndColourRulesOfOneFormComeBackInTheNext) {
    {
        TForm form(*m_node);
        // Addresses are compared: the grid uses the item's own rule list, so a rule added to the
        // item needs no copying into the grid.
        EXPECT_EQ(form.grid.PSCGridColors(), &form.item->GridColors());
        EXPECT_FALSE(form.grid.Column(form.grid.ColumnOfField(QStringLiteral("W"))).Visible);
        const int qty = form.grid.ColumnOfField(QStringLiteral("QTY"));
        // This is a copy; the new width reaches the grid only through SetColumn.
        TQzDBGridColumn column = form.grid.Column(qty);
        column.Width = 150;
        form.grid.SetColumn(qty, column);
        TRecordSetStyle rule;
        rule.Name = QStringLiteral("Мало");
        rule.FilterStr = QStringLiteral("QTY < 20");
        rule.Options = rsoUseColor;
        form.item->GridColors().Add(rule);
        // Must run while the form still exists, as the settings are taken from its items.
        form.items.SaveSettings();
    }
    TForm next(*m_node);
    EXPECT_EQ(next.grid.Column(next.grid.ColumnOfField(QStringLiteral("QTY"))).Width, 150);
    EXPECT_FALSE(next.grid.Column(next.grid.ColumnOfField(QStringLiteral("W"))).Visible);
    ASSERT_EQ(next.grid.PSCGridColors(), &next.item->GridColors());
    ASSERT_EQ(next.item->GridColors().Count(), 1);
    EXPECT_EQ(next.item->GridColors().Rule(0).FilterStr, QStringLiteral("QTY < 20"));
}

TEST_F(FormRunGrid, SelectedRowsAreBookmarksAndTheCursorStays) {
    TForm form(*m_node);
    // The cursor is put on row 3, outside the rows selected below, so a cursor moved by the
    // reading would show.
    form.rows.Last();
    const QModelIndex first = form.grid.Model()->index(0, 0);
    const QModelIndex second = form.grid.Model()->index(1, 0);
    // Select without Clear adds to the selection, and Rows widens the one index to its whole row.
    form.grid.selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.grid.selectionModel()->select(second, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<TBookmark> rows = form.itemGrid.SelectedRows();
    EXPECT_EQ(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger(), 3) << "the cursor stays";
    ASSERT_EQ(rows.size(), 2u);
    // A bookmark is tried by going to it: the second must lead to ID 2. This moves the cursor on
    // purpose, after the check that it stayed.
    form.rows.GotoBookmark(rows[1]);
    EXPECT_EQ(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    form.itemGrid.ClearSelection();
    EXPECT_TRUE(form.itemGrid.SelectedRows().empty());
}

// In the group selection a row is marked by any of its cells; reading the marks leaves them.
TEST_F(FormRunGrid, InTheGroupSelectionACellMarksItsRowAndReadingKeepsTheMarks) {
    TForm form(*m_node);
    form.grid.SetMultiSelect(true);
    form.rows.Last();
    // Drops whatever is selected so far, so that only the two cells below are marks.
    form.grid.clearSelection();
    // Marked from the bottom up: rows 2 and 0 are IDs 3 and 1. The expected {3, 1} therefore tells
    // the order of marking from the order of rows, which would give {1, 3}.
    for (int row : {2, 0})
        form.grid.selectionModel()->select(form.grid.Model()->index(row, 1), QItemSelectionModel::Select);
    // Turns bookmarks into IDs by visiting each row, then returns the cursor to where it was.
    const auto ids = [&form](const std::vector<TBookmark>& rows) {
        std::vector<int> keys;
        const TBookmark current = form.rows.Bookmark();
        for (const TBookmark& row : rows) {
            form.rows.GotoBookmark(row);
            keys.push_back(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger());
        }
        form.rows.GotoBookmark(current);
        return keys;
    };
    const std::vector<TBookmark> first = form.itemGrid.SelectedRows();
    EXPECT_EQ(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger(), 3) << "the cursor stays";
    // Both lists are taken before ids() runs, because ids() moves the cursor and could disturb the
    // marks.
    const std::vector<TBookmark> again = form.itemGrid.SelectedRows();
    EXPECT_EQ(ids(first), (std::vector<int>{3, 1})) << "in the order marked";
    EXPECT_EQ(ids(again), (std::vector<int>{3, 1})) << "the marks stay";
}

TEST_F(FormRunGrid, AGridThatClosedFirstLeavesTheItemsGridDoingNothing) {
    auto grid = std::make_unique<TQzDBGrid>();
    grid->setObjectName(QStringLiteral("dgrGone"));
    TQzDBItemGrid itemGrid(grid.get());
    EXPECT_EQ(itemGrid.Name(), QStringLiteral("dgrGone"));
    // The item grid outlives the grid it was given by pointer and has to notice that it is gone.
    grid.reset();
    EXPECT_EQ(itemGrid.Name(), QString());
    EXPECT_EQ(itemGrid.DataSet(), nullptr);
    // These two calls return nothing to check; the test is that they come back at all.
    itemGrid.HideColumn(QStringLiteral("ID"));
    itemGrid.FitColumnWidths();
    EXPECT_TRUE(itemGrid.SelectedRows().empty());
}

} // namespace

namespace {

// The dialog is driven as a user would do it: a condition is added in its builder and a button is
// pressed. The results are then read from the item, the dataset and the saved bytes.
TEST_F(FormRunGrid, TheItemFilterFiltersItsItemAndKeepsTheConditions) {
    TForm form(*m_node);
    // A second form on the same node shows that the filter belongs to the item and not to the
    // node.
    TForm other(*m_node);
    QByteArray saved;
    TQzFilterDialogEx dialog;
    dialog.SetItem(form.item);
    dialog.SetSavedFilter(&saved);
    EXPECT_EQ(dialog.DataSet(), &form.rows);
    // Set up before Execute, which is modal and returns only after the window has closed.
    WhenModal([](QWidget* window) {
        auto* box = qobject_cast<TQzFormFilterDialog*>(window);
        ASSERT_NE(box, nullptr);
        TFilterBuilder& builder = box->PSCFltBld();
        ASSERT_NE(builder.FindField(QStringLiteral("QTY")), nullptr);
        TFilterCondition& condition = builder.AddItem();
        condition.FieldName = QStringLiteral("QTY");
        condition.Template = 0; // equals
        condition.Value = QStringLiteral("20");
        box->ButtonsPanel()->Buttons()[0]->Control()->click();
    });
    dialog.Execute(nullptr);
    EXPECT_TRUE(form.item->Filtered());
    // The value is typed as text but compared with an integer field: 20 is the QTY of ID 2 alone.
    EXPECT_EQ(form.rows.RecordCount(), 1);
    EXPECT_EQ(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    EXPECT_FALSE(other.item->Filtered()) << "another form's item is not touched";
    EXPECT_EQ(other.rows.RecordCount(), 3);
    // A new builder knows nothing of the dialog, so the condition it shows can come only from the
    // saved bytes.
    TFilterBuilder restored;
    restored.LoadFromBytes(saved);
    ASSERT_EQ(restored.Items().size(), 1u);
    EXPECT_EQ(restored.Items()[0].Value, QStringLiteral("20"));
}

TEST_F(FormRunGrid, TheFilterBuilderOffersTheShownDataAndViewColumns) {
    auto add = [&](const char* name, TEditControlType editor, TColumnType type = ctDataField) {
        auto* column = static_cast<TMDColumnItem*>(m_node->Columns()->Add());
        column->SetName(QString::fromLatin1(name));
        // The caption is the name in lower case, so a label can be told from a field name: GOODS
        // is shown as "goods".
        column->SetCaption(QString::fromLatin1(name).toLower());
        column->SetEditControl(editor);
        column->SetColumnType(type);
    };
    add("PRICE", ectCalculator);
    add("DAY", ectCalendar);
    add("DONE", ectCheckBox);
    add("GOODS", ectInput, ctView);
    add("SUM", ectInput, ctExpression);
    TFilterBuilder builder;
    // A field left from before: it is missing from the names expected below, so the update must
    // replace the list and not add to it.
    builder.AddField(QStringLiteral("OLD"), QString(), TFieldType::ftString);
    UpdateFilterFields(builder, *m_node);
    QStringList names;
    for (const TFilterField& field : builder.Fields()) names << field.FieldName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("PRICE"), QStringLiteral("DAY"), QStringLiteral("DONE"),
                                  QStringLiteral("GOODS")}))
        << "the hidden W and the expression SUM are not offered";
    // The columns were given no data type here, only an editor, and the filter's type follows it:
    // a calculator gives a float, a calendar a date, a check box a boolean.
    EXPECT_EQ(builder.FindField(QStringLiteral("PRICE"))->DataType, TFieldType::ftFloat);
    EXPECT_TRUE(builder.FindField(QStringLiteral("DAY"))->DateTime);
    EXPECT_EQ(builder.FindField(QStringLiteral("DONE"))->DataType, TFieldType::ftBoolean);
    EXPECT_EQ(builder.FindField(QStringLiteral("GOODS"))->DisplayLabel, QStringLiteral("goods"));
}

} // namespace
