// The data grid on the offscreen platform: colour rules as drawn (record rows coloured, group
// rows and the selected cell keep their look, the selected cell takes only the font styles),
// following the dataset's cursor, and the layout kept in an ini file or the registry.

#include "support/GridFixture.h"

#include <corelib/IniFiles.h>
#include <registry/TRegistry.h>

#include <QHeaderView>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// TColor keeps red in its lowest byte and blue in its third, the reverse of the usual RGB
// notation.
constexpr TColor Red = 0x0000FF;
constexpr TColor Blue = 0xFF0000;

// Both colours are filled in whatever the options are; the options decide which of them a rule
// applies.
TRecordSetStyle Rule(const char* condition, TRecordSetStyleOptions options, TRecordSetFontStyles styles = 0) {
    TRecordSetStyle r;
    r.FilterStr = U(condition);
    r.Options = options;
    r.Color = Red;
    r.FontColor = Blue;
    r.FontStyles = styles;
    return r;
}

// The colour most of a cell is painted in (its background, whatever its text).
QColor CellBackground(TQzDBGrid& grid, int row, int column) {
    // The viewport is grabbed, not the whole grid, because visualRect gives viewport coordinates.
    // The cell is then narrowed by two pixels on each side to keep lines and frames at its edge
    // out of the count.
    const QImage image = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.Model()->index(row, column)).adjusted(2, 2, -2, -2);
    std::map<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[image.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // A cell without a visible area counts no pixels and gives an invalid colour.
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// The rules are destroyed before the grid of the base fixture, which may still point to them; the
// grid drops a rule set that is destroyed, as the first test below checks.
struct ColourRules : StaffGrid {
    TGridColors rules;
};

TEST_F(ColourRules, AGridWithoutRulesDrawsAsEver) {
    const QColor plain = CellBackground(grid, 1, 1);
    grid.SetPSCGridColors(&rules);
    EXPECT_EQ(CellBackground(grid, 1, 1), plain);
    // The rule is added to a set already attached, and the grid must draw it without being given
    // the set again. Row 1 has the quantity 7, so it is picked.
    rules.Add(Rule("QTY > 5", rsoUseColor));
    EXPECT_EQ(CellBackground(grid, 1, 1), ColorToQColor(Red));
    // Dropping the rule set restores the look, and a destroyed one is let go.
    grid.SetPSCGridColors(nullptr);
    EXPECT_EQ(CellBackground(grid, 1, 1), plain);
    {
        // An empty condition picks every record. The set goes out of scope while attached, and the
        // grid must be left with no pointer to it.
        TGridColors gone;
        gone.Add(Rule("", rsoUseColor));
        grid.SetPSCGridColors(&gone);
    }
    EXPECT_EQ(grid.PSCGridColors(), nullptr);
    EXPECT_EQ(CellBackground(grid, 1, 1), plain);
}

TEST_F(ColourRules, RecordRowsAreColouredButNotTheSelectedCell) {
    rules.Add(Rule("QTY > 5", rsoUseColor | rsoUseFontColor | rsoUseBold, rfsBold));
    grid.SetPSCGridColors(&rules);
    const QColor red = ColorToQColor(Red);
    // Moves the cursor away from the rows checked next, since the selected cell would not show the
    // rule's colour.
    ds->Last(); // O'Brien, row 4, without a quantity
    ASSERT_EQ(grid.currentIndex().row(), 4);
    EXPECT_NE(CellBackground(grid, 0, 1), red); // Иванов, 3
    EXPECT_EQ(CellBackground(grid, 1, 1), red); // Петров, 7
    EXPECT_EQ(CellBackground(grid, 2, 3), red); // Сидоров, 9

    // Record numbers start at 1 and grid rows at 0, so record 3 is row 2. Its quantity, 9,
    // satisfies the rule, yet its selected cell must not turn red, while row 1 stays coloured.
    ds->SetRecNo(3);
    grid.setFocus();
    ASSERT_EQ(grid.currentIndex().row(), 2);
    EXPECT_NE(CellBackground(grid, 2, grid.currentIndex().column()), red);
    EXPECT_EQ(CellBackground(grid, 1, 1), red);
}

TEST_F(ColourRules, TheSelectedCellTakesOnlyTheFontStyles) {
    // Bold and italic are both under the rule's control, but only bold is in its set of styles.
    // This tells replacing the styles from adding to them when a cell arrives in italic.
    TRecordSetStyle rule =
        Rule("QTY > 5", rsoUseColor | rsoUseFontColor | rsoUseBold | rsoUseItalic, rfsBold);
    rule.DataField = U("NAME");
    rules.Add(rule);
    grid.SetPSCGridColors(&rules);
    // The direct calls of DoDrawCell below bypass painting, so without this grab they would meet
    // rules that are not prepared.
    grid.viewport()->grab(); // a paint prepares the rules

    const auto draw = [&](int row, int column, bool selected) {
        TQzDrawCellArgs args;
        args.Node = row;
        args.ColumnIndex = column;
        args.Selected = selected;
        args.Color = Qt::white;
        args.FontColor = Qt::black;
        args.Font.setItalic(true);
        grid.DoDrawCell(args);
        return args;
    };
    // The selected cell gets exactly the rule's styles: the italic it came with is lost, and its
    // colours stay as they were.
    const TQzDrawCellArgs selected = draw(1, 1, true);
    EXPECT_TRUE(selected.Font.bold());
    EXPECT_FALSE(selected.Font.italic()); // replaced by the rules' set
    EXPECT_EQ(selected.Color, QColor(Qt::white));
    EXPECT_EQ(selected.FontColor, QColor(Qt::black));

    // The same cell unselected keeps its italic, gains bold and takes both colours.
    const TQzDrawCellArgs plain = draw(1, 1, false);
    EXPECT_TRUE(plain.Font.bold());
    EXPECT_TRUE(plain.Font.italic()); // added to
    EXPECT_EQ(plain.Color, ColorToQColor(Red));
    EXPECT_EQ(plain.FontColor, ColorToQColor(Blue));

    // Same record, but the rule names the field NAME and column 2 shows DEPT. The next call has
    // the right column and a quantity of 3, which the condition turns down.
    const TQzDrawCellArgs otherColumn = draw(1, 2, false);
    EXPECT_EQ(otherColumn.Color, QColor(Qt::white));
    const TQzDrawCellArgs notPicked = draw(0, 1, false);
    EXPECT_FALSE(notPicked.Font.bold());
}

TEST_F(ColourRules, GroupRowsKeepTheirLook) {
    // With an empty condition the rule would colour everything it is asked about, so a plain group
    // row shows that it was not asked.
    rules.Add(Rule("", rsoUseColor | rsoUseBold, rfsBold));
    grid.SetGroupFields({U("DEPT")});
    grid.SetPSCGridColors(&rules);
    ASSERT_TRUE(grid.Model()->IsGroupRow(0));
    ds->Last();
    const QColor red = ColorToQColor(Red);
    // Grouping by DEPT puts two group rows among the five records: row 0 heads rows 1 and 2, row 3
    // heads rows 4 to 6.
    EXPECT_NE(CellBackground(grid, 0, 0), red);
    EXPECT_NE(CellBackground(grid, 3, 0), red);
    EXPECT_EQ(CellBackground(grid, 1, 1), red);
    EXPECT_EQ(grid.rowSpan(0, 0), 1);
    EXPECT_EQ(grid.columnSpan(0, 0), grid.ColumnCount());

    // Asks the drawing hook directly as well, since the picture alone would not show whether the
    // font was changed.
    TQzDrawCellArgs args;
    args.Node = 0;
    args.ColumnIndex = 0;
    args.Color = Qt::white;
    grid.DoDrawCell(args);
    EXPECT_FALSE(args.Font.bold());
    EXPECT_EQ(args.Color, QColor(Qt::white));

    // Values of grouped records come from the grid's own nodes.
    rules.Clear();
    rules.Add(Rule("QTY > 8", rsoUseColor));
    // Row 5 holds the quantity 9 and row 4 the quantity 3. Group rows shift the records down, so a
    // value looked up by the plain row number would belong to another record.
    EXPECT_EQ(CellBackground(grid, 5, 1), red); // Сидоров under "Склад"
    EXPECT_NE(CellBackground(grid, 4, 1), red); // Иванов
}

TEST_F(StaffGrid, TheGridAndTheDataSetFollowEachOther) {
    ds->SetRecNo(3);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(grid.Model()->index(1, 1));
    EXPECT_EQ(ds->RecNo(), 2);
    grid.SetGroupFields({U("DEPT")});
    // A group row has no record of its own, so the cursor stays on record 2.
    grid.setCurrentIndex(grid.Model()->index(0, 0)); // a group row moves nothing
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(grid.GroupColumnCount(), 1);
    grid.FullCollapse();
    // Collapsed, only the two group rows remain; expanded, they stand with the five records, seven
    // rows in all.
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    grid.FullExpand();
    EXPECT_EQ(grid.Model()->rowCount(), 7);
}

TEST_F(StaffGrid, TheLayoutGoesToAnIniFileWhole) {
    TQzDBGridColumn qty = grid.Column(3);
    qty.Width = 77;
    qty.Visible = false;
    grid.SetColumn(3, qty);
    TQzDBGridColumn id = grid.Column(0);
    id.DontStore = true;
    grid.SetColumn(0, id);
    // The logical index of DEPT stays 2 and only its visual position becomes 1, which is what the
    // loaded grid is asked for below.
    grid.horizontalHeader()->moveSection(2, 1); // DEPT before NAME
    grid.SetBands({TQzDBGridBand{U("Основное"), bfLeft}, TQzDBGridBand{U("Прочее"), bfNone}});
    grid.SetFilterText(U("QTY > 2"));
    grid.SetFilterActive(true);
    grid.SetAutoSearch(true);
    grid.SetInvertSelect(true);

    TMemIniFile ini;
    TQzIniGridSettings store(ini);
    // The backslash at the start of the path is dropped in the section names, and the parts of the
    // layout become sections below it. Flags are written as "1" and "0".
    grid.SaveLayout(store, U("\\frmStaff\\dgrStaff"));
    EXPECT_EQ(ini.ReadString(U("frmStaff\\dgrStaff\\Band\\Band0"), U("Fixed"), QString()), U("1"));
    EXPECT_EQ(ini.ReadString(U("frmStaff\\dgrStaff\\Band\\Band1"), U("Fixed"), QString()), U("0"));
    EXPECT_EQ(ini.ReadString(U("frmStaff\\dgrStaff\\Filter"), U("Active"), QString()), U("1"));
    EXPECT_EQ(ini.ReadString(U("frmStaff\\dgrStaff\\View"), U("InvertSelect"), QString()), U("1"));
    EXPECT_EQ(ini.ReadString(U("frmStaff\\dgrStaff\\View"), U("AutoHeight"), QString()), U("0"));
    EXPECT_EQ(ini.ReadString(U("frmStaff\\dgrStaff\\Column\\QTY"), U("Width"), QString()), U("77"));
    // A column marked DontStore leaves no section at all, not an empty one.
    EXPECT_FALSE(ini.SectionExists(U("frmStaff\\dgrStaff\\Column\\ID")));

    TQzDBGrid other;
    other.SetDataSource(&source);
    other.CreateDefaultColumns();
    // The second grid has its two bands and the filter text before loading; the side of the first
    // band and the active state of the filter are what the store must bring.
    other.SetBands({TQzDBGridBand{}, TQzDBGridBand{}});
    other.SetFilterText(U("QTY > 2"));
    other.LoadLayout(store, U("\\frmStaff\\dgrStaff"));
    EXPECT_EQ(other.Column(3).Width, 77);
    EXPECT_TRUE(other.isColumnHidden(3));
    EXPECT_EQ(other.horizontalHeader()->visualIndex(2), 1);
    EXPECT_EQ(other.Bands()[0].Fixed, bfLeft);
    EXPECT_TRUE(other.FilterActive());
    // Of the five records only those with 3, 7 and 9 pass "QTY > 2", so the loaded filter is
    // really at work.
    EXPECT_EQ(other.Model()->rowCount(), 3);
    EXPECT_TRUE(other.AutoSearch());
    EXPECT_TRUE(other.InvertSelect());
    EXPECT_FALSE(other.AutoHeight());
}

TEST_F(StaffGrid, TheRegistryKeepsOnlyTheBandsOfTheGridsOwnKeys) {
    // A random key keeps runs from meeting each other's settings. The checks below do not stop the
    // test when they fail, so the key is still deleted at the end.
    const QString base =
        U("\\Software\\VORNA\\GridTests\\") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TQzRegistryGridSettings store;
    // Gives the grid a view option that differs from the default, so that its absence after
    // loading can be seen.
    grid.SetAutoSearch(true);
    grid.SaveLayout(store, base);
    TRegistry reg;
    // The band key is written although this test sets no bands.
    EXPECT_TRUE(reg.KeyExists(base + U("\\Band\\Band0")));
    EXPECT_TRUE(reg.KeyExists(base + U("\\Column\\NAME")));
    EXPECT_FALSE(reg.KeyExists(base + U("\\View")));
    EXPECT_FALSE(reg.KeyExists(base + U("\\Filter")));
    TQzDBGrid other;
    other.SetDataSource(&source);
    other.CreateDefaultColumns();
    other.LoadLayout(store, base);
    EXPECT_FALSE(other.AutoSearch());
    reg.DeleteKey(base);
}

TEST_F(StaffGrid, ColumnsFitTheirContentsAndTheGrid) {
    TQzDBGridColumn name = grid.Column(1);
    name.Width = 5;
    grid.SetColumn(1, name);
    // Five pixels are too narrow for any name, so fitting has to widen the column.
    ApplyBestFit(&grid, 1);
    EXPECT_GT(grid.Column(1).Width, 5);
    // The widths must add up to the viewport exactly, with no pixel lost to rounding. They are
    // read from the view, which counts a hidden column as 0.
    AdjustColumnsWidth(&grid);
    int total = 0;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        total += grid.columnWidth(c);
    EXPECT_EQ(total, grid.viewport()->width());
}

} // namespace
