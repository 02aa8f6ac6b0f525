// The items over the real data grid: the layout and colour rules one form saves to the node's
// settings file come back in the next form's grid, the node's hidden columns stay hidden, and the
// rows the user selected are handed over as bookmarks with the cursor left where it was.

#include "formrun/FormRunUtils.h"
#include "formrun/QzDBItemGrid.h"

#include "NodeSettingsFixture.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/GridColors.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>

#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace {

const TGUID GoodsNode = TGUID::Parse("{8E2A4C61-0B3D-4F5E-9A7B-1C2D3E4F5A6B}");

class FormRunGrid : public TNodeSettingsFixture {
protected:
    FormRunGrid() : TNodeSettingsFixture(QStringLiteral("Goods"), GoodsNode) {}

    // A form with one grid over rows of its own, as it stands once its rows opened.
    struct TForm {
        TQzADOClientDataSet rows;
        TDataSource source{&rows};
        TQzDBGrid grid;
        TQzDBItemGrid itemGrid{&grid};
        TMDBrowserItems items;
        TMDBrowserItem* item = nullptr;

        explicit TForm(TMDTableNode& node) {
            grid.setObjectName(QStringLiteral("dgrGoods"));
            grid.resize(600, 300);
            items.RunNodeID = GoodsNode;
            rows.SetAppServerMode(false);
            for (const char* name : {"ID", "QTY", "W"})
                rows.FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftInteger);
            grid.SetDataSource(&source);
            item = items.Add(&rows, &source, &itemGrid, node.GetText());
            item->SetNode(&node);
            rows.CreateDataSet();
            for (int id = 1; id <= 3; ++id)
                rows.AppendRecord({Variant(id), Variant(id * 10), Variant(0)});
            rows.First();
            grid.CreateDefaultColumns();
            item->CheckLoadSettings();
        }
    };

};

TEST_F(FormRunGrid, TheLayoutAndColourRulesOfOneFormComeBackInTheNext) {
    {
        TForm form(*m_node);
        EXPECT_EQ(form.grid.PSCGridColors(), &form.item->GridColors());
        EXPECT_FALSE(form.grid.Column(form.grid.ColumnOfField(QStringLiteral("W"))).Visible);
        const int qty = form.grid.ColumnOfField(QStringLiteral("QTY"));
        TQzDBGridColumn column = form.grid.Column(qty);
        column.Width = 150;
        form.grid.SetColumn(qty, column);
        TRecordSetStyle rule;
        rule.Name = QStringLiteral("Мало");
        rule.FilterStr = QStringLiteral("QTY < 20");
        rule.Options = rsoUseColor;
        form.item->GridColors().Add(rule);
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
    form.rows.Last();
    const QModelIndex first = form.grid.Model()->index(0, 0);
    const QModelIndex second = form.grid.Model()->index(1, 0);
    form.grid.selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.grid.selectionModel()->select(second, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<TBookmark> rows = form.itemGrid.SelectedRows();
    EXPECT_EQ(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger(), 3) << "the cursor stays";
    ASSERT_EQ(rows.size(), 2u);
    form.rows.GotoBookmark(rows[1]);
    EXPECT_EQ(form.rows.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    form.itemGrid.ClearSelection();
    EXPECT_TRUE(form.itemGrid.SelectedRows().empty());
}

TEST_F(FormRunGrid, AGridThatClosedFirstLeavesTheItemsGridDoingNothing) {
    auto grid = std::make_unique<TQzDBGrid>();
    grid->setObjectName(QStringLiteral("dgrGone"));
    TQzDBItemGrid itemGrid(grid.get());
    EXPECT_EQ(itemGrid.Name(), QStringLiteral("dgrGone"));
    grid.reset();
    EXPECT_EQ(itemGrid.Name(), QString());
    EXPECT_EQ(itemGrid.DataSet(), nullptr);
    itemGrid.HideColumn(QStringLiteral("ID"));
    itemGrid.FitColumnWidths();
    EXPECT_TRUE(itemGrid.SelectedRows().empty());
}

} // namespace
