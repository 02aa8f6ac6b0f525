// The pivot cube of the views on the offscreen platform, fed from real client datasets:
// preparing its fields from the field items, feeding, editing the record behind a cell, the
// popup rows, display modes, colour markers and the user moving fields.

#include "pivotlib/QzDCube.h"

#include <coreui/QzDialogAnswers.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, so the Cyrillic captions and values below come out the same
// whatever the system's 8-bit encoding is.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Sales by region, product and day: ID, REGION, PRODUCT, DAY (a date), SUMMA.
std::unique_ptr<TClientDataSet> Sales() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(S("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(S("REGION"), TFieldType::ftString, 20);
    ds->FieldDefs().Add(S("PRODUCT"), TFieldType::ftString, 20);
    ds->FieldDefs().Add(S("DAY"), TFieldType::ftDate);
    ds->FieldDefs().Add(S("SUMMA"), TFieldType::ftFloat);
    ds->CreateDataSet();
    // The expected numbers of the tests come from these rows: Север 25, Юг 32 and Запад 30 make 87
    // in all, and 1 March alone holds 10 + 20 + 30 = 60. Changing a row means recomputing them.
    const struct {
        const char* region;
        const char* product;
        int day;
        double summa;
    } rows[] = {{"Север", "Чай", 1, 10}, {"Север", "Кофе", 2, 15}, {"Юг", "Чай", 1, 20},
                {"Юг", "Кофе", 3, 5},    {"Юг", "Чай", 2, 7},      {"Запад", "Кофе", 1, 30}};
    // IDs run from 1 in table order, so Юг / Кофе is ID 4, the record the editing test expects to
    // land on.
    int id = 0;
    for (const auto& r : rows)
        ds->AppendRecord({Variant(++id), Variant(S(r.region)), Variant(S(r.product)),
                          Variant::FromDate(EncodeDate(2024, 3, r.day)), Variant(r.summa)});
    return ds;
}

// The members are declared in the order they depend on each other. Destruction runs backwards, so
// the cube goes first, then the source it is attached to, then the dataset that source points at.
struct Cube : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = Sales();
    TDataSource source{ds.get()};
    TQzDcube cube;

    // Adds an item at the end of the cube's collection and hands it back, so a test can set more
    // properties on it. The order of calls is the order of the items, which need not be the order
    // of the fields built from them.
    TQzDCubeFieldItem* Item(const char* field, TQzDCubeFieldOrientation o, const char* caption = "") {
        TQzDCubeFieldItem* item = cube.FieldItems().Add();
        item->SetFieldName(S(field));
        item->SetCaption(S(caption));
        item->SetOrientation(o);
        return item;
    }
    // The cube gets a size and is shown because several tests press the mouse at cell positions
    // taken from the grid. Nothing is fed here: a test adds its items first and then calls Prepare
    // or RefreshData itself.
    void SetUp() override {
        cube.resize(640, 480);
        cube.show();
        cube.Loaded();
        cube.SetDataSource(&source);
    }
    // Returns the first row whose heading at the level matches, or -1 if there is none. SetRC
    // ignores a negative row, so a misspelt heading leaves the selection where it was instead of
    // failing at once.
    int RowOf(const QString& heading, int level = 1) const {
        for (int r = 0; r < cube.Cube().RowCount(); ++r)
            if (cube.Cube().RowHeading(r, level) == heading) return r;
        return -1;
    }
};

// The items are added as data, row, column, page, while the fields must come out as row, column,
// data. The index in FieldItems and the index in the engine are therefore different things.
TEST_F(Cube, PrepareBuildsFieldsFromEnabledItemsInOrientationOrder) {
    TQzDCubeFieldItem* summa = Item("SUMMA", foData, "Сумма");
    TQzDCubeFieldItem* region = Item("REGION", foRow, "Регион");
    TQzDCubeFieldItem* product = Item("PRODUCT", foColumn, "Товар");
    TQzDCubeFieldItem* off = Item("DAY", foPage);
    // A disabled item gets no field at all: the count below is 3 for four items, and its
    // ControlField stays null.
    off->SetEnabled(false);
    region->SetRankStyle(rsDescending); // RankOn -1: no ranking whatever the style
    product->SetRankStyle(rsAscending);
    // With RankOn at 0 the style does reach the field, in contrast to the region above.
    product->SetRankOn(0);
    // With this option the data item's own footer type decides how the group footers of other
    // fields total it.
    summa->SetOptions(fopUseGroupFooterTypeEx);
    summa->SetGroupFooterType(gfCount);
    off->SetGroupFooterType(gfSum);
    cube.Prepare();
    ASSERT_TRUE(cube.Prepared());
    TPivotCube& e = cube.Cube();
    ASSERT_EQ(e.FieldCount(), 3);
    EXPECT_EQ(e.Field(0)->SourceName(), S("REGION"));
    EXPECT_EQ(e.Field(1)->SourceName(), S("PRODUCT"));
    EXPECT_EQ(e.Field(2)->SourceName(), S("SUMMA"));
    EXPECT_EQ(region->ControlField(), e.Field(0));
    EXPECT_EQ(off->ControlField(), nullptr);
    EXPECT_EQ(e.Field(0)->RankStyle(), TPivotRankStyle::None);
    EXPECT_EQ(e.Field(1)->RankStyle(), TPivotRankStyle::Ascending);
    // The Count was set on the SUMMA item, yet it is asked of the REGION field: footer types are
    // looked up per data field.
    EXPECT_EQ(e.Field(0)->GroupFooterTypeFor(S("SUMMA")), TPivotFooterType::Count);
    EXPECT_EQ(e.Field(2)->DataType(), TPivotDataType::Numeric);
    // Any change of an item makes the cube unprepared again.
    region->SetCaption(S("Область"));
    EXPECT_FALSE(cube.Prepared());
}

// Prepare without a source neither throws nor reports success. It ends with an empty engine, so
// callers have to look at Prepared().
TEST_F(Cube, PrepareWithoutADataSourceLeavesNoFieldsAndStaysUnprepared) {
    Item("REGION", foRow);
    cube.SetDataSource(nullptr);
    cube.Prepare();
    EXPECT_EQ(cube.Cube().FieldCount(), 0);
    EXPECT_FALSE(cube.Prepared());
}

TEST_F(Cube, AFreedDataSourceIsForgotten) {
    auto other = std::make_unique<TDataSource>(ds.get());
    cube.SetDataSource(other.get());
    // Destroying the source must clear the cube's pointer to it; otherwise the getter below would
    // return a dangling address.
    other.reset();
    EXPECT_EQ(cube.DataSource(), nullptr);
}

TEST_F(Cube, FeedsEveryRecordDatesAsTextAndKeepsThePosition) {
    Item("DAY", foRow);
    Item("SUMMA", foData);
    // The feed has to read all six records, so a position in the middle shows whether it was put
    // back; 5 is neither the first nor the last record.
    ds->SetRecNo(5);
    int fetched = 0;
    // Counts the notifications: one for a refresh, not one for each of the six records.
    cube.OnFetchData = [&](QObject*) { ++fetched; };
    cube.RefreshData();
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(ds->RecNo(), 5);
    // The dataset's controls must be enabled again after the feed, or the views attached to it
    // would stop following it.
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(cube.Cube().RecordCount(), 6);
    // "/" is the locale's separator: dd.mm.yyyy settings give "2024.03.01".
    const QString first = FormatDateTime(S("yyyy/mm/dd"), EncodeDate(2024, 3, 1));
    EXPECT_EQ(first, S("2024.03.01"));
    const TPivotField* day = cube.Cube().Field(0);
    // The date arrives as a string value, not as a date, and its text is the same formatted
    // string.
    EXPECT_EQ(day->Values().Item(0)->Value().VarType(), varOleStr);
    EXPECT_EQ(day->Values().Item(0)->Text(), first);
    EXPECT_EQ(cube.Cube().Field(1)->ValueAt(0).Value().VarType(), varDouble); // not a date: as it is
    EXPECT_EQ(cube.Cube().DataValue(0, 0).ToDouble(), 60.0);                  // 1 March
}

// The failure comes in the middle of a refresh, so this checks the way out through the exception:
// position and controls are restored there as well as after a good feed.
TEST_F(Cube, AnUnknownSourceFieldFailsWithTheDataSetsErrorAndRestoresThePosition) {
    Item("NOPE", foRow);
    ds->SetRecNo(4);
    EXPECT_THROW(cube.RefreshData(), EDatabaseError);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_FALSE(ds->ControlsDisabled());
}

// FixDates reads the texts of a field's values as dates and rewrites them in the form yyyy/mm/dd,
// changing the values in place.
TEST_F(Cube, FixDatesWritesSlashes) {
    Item("DAY", foRow);
    Item("SUMMA", foData);
    cube.RefreshData();
    // The texts are in the locale's short date format first.
    TPivotField* day = cube.Cube().Field(0);
    // There are three different days in the data, so ids 0, 1 and 2 get the texts of 1, 2 and 3
    // March.
    for (int id = 0; id < day->ValueCount(); ++id)
        day->ValueAt(id).SetText(DateToStr(EncodeDate(2024, 3, id + 1)));
    // Replaces the text of 1 March with something that is no date. FixDates must leave such a text
    // as it is and go on to the next value.
    day->ValueAt(0).SetText(S("не дата"));
    FixDates(cube, 0);
    EXPECT_EQ(day->ValueAt(1).Text(), S("2024/03/02"));
    EXPECT_EQ(day->ValueAt(0).Text(), S("не дата"));
}

TEST_F(Cube, EditingNeedsALeafCellWithoutPageFields) {
    // The group footer gives the grid a grand total row at the bottom, which is selected further
    // down as a cell that cannot be edited.
    Item("REGION", foRow)->SetGroupFooterType(gfSum);
    Item("SUMMA", foData);
    cube.RefreshData();
    // One data field, no column fields: the one column has depth 0.
    cube.SetRC(RowOf(S("Юг")), 0);
    EXPECT_FALSE(cube.AllowEdit()); // not enabled
    cube.SetOptions(dcoEnableEditCell);
    EXPECT_TRUE(cube.AllowEdit());
    cube.SetRC(cube.Cube().RowCount() - 1, 0); // the grand total
    EXPECT_FALSE(cube.AllowEdit());
    // A page field forbids editing even on an ordinary cell, with the option still on. The refresh
    // is needed to bring the new item into the fields.
    Item("PRODUCT", foPage);
    cube.RefreshData();
    cube.SetRC(0, 0);
    EXPECT_FALSE(cube.AllowEdit());
}

// With two data fields the columns get a level that tells them apart. A leaf cell then has column
// depth 1, where a single data field without column fields has depth 0.
TEST_F(Cube, TwoDataFieldsCountAsOneMoreColumnLevel) {
    Item("REGION", foRow);
    Item("SUMMA", foData);
    Item("ID", foData)->SetAggregateFunc(agfCount);
    cube.SetOptions(dcoEnableEditCell);
    cube.RefreshData();
    // Column 1 is the second data field, the count of IDs.
    cube.SetRC(0, 1);
    EXPECT_EQ(cube.Cube().ColDepth(1), 1);
    EXPECT_TRUE(cube.AllowEdit());
}

TEST_F(Cube, AHiddenDataFieldStillCountsAsADataField) {
    Item("REGION", foRow);
    Item("SUMMA", foData);
    Item("ID", foData)->SetAggregateFunc(agfCount);
    cube.SetOptions(dcoEnableEditCell);
    cube.RefreshData();
    // Fields are numbered in orientation order, REGION 0, SUMMA 1, ID 2, so this hides the count.
    // The engine then shows one data column, while the item for ID is still there and enabled.
    cube.Cube().Field(2)->SetVisible(false);
    ASSERT_EQ(cube.Cube().VisibleDataCount(), 1);
    cube.SetRC(0, 0);
    // Two data fields need the data-field level, which one shown field does not have.
    EXPECT_EQ(cube.Cube().ColDepth(0), 0);
    EXPECT_FALSE(cube.AllowEdit());
}

// Follows one edit from the double click to the new total: the cube moves the dataset to the
// record behind the cell, calls the owner, then fetches again and puts the selection back.
TEST_F(Cube, EditingACellLocatesItsRecordAndRefetches) {
    Item("REGION", foRow);
    Item("PRODUCT", foColumn);
    Item("SUMMA", foData);
    // Both options are needed here: one allows editing, the other lets a double click start it.
    cube.SetOptions(dcoEnableEditCell | dcoDblClickEdit);
    cube.RefreshData();
    const int south = RowOf(S("Юг"));
    // The column headings are sorted, so Кофе is column 0 and Чай column 1. Юг / Кофе has exactly
    // one record, ID 4 with 5.
    cube.SetRC(south, 0); // Кофе
    int edits = 0;
    // The cube edits nothing itself. When the handler runs the dataset already stands on the right
    // record, and the handler does the Edit, the change and the Post.
    cube.OnEditCell = [&](QObject*) {
        ++edits;
        EXPECT_EQ(ds->FieldByName(S("ID"))->AsInteger(), 4);
        ds->Edit();
        ds->FieldByName(S("SUMMA"))->SetAsFloat(50);
        ds->Post();
    };
    cube.DoOnDblClick(&cube);
    EXPECT_EQ(edits, 1);
    // The refetch rebuilds the grid, so the selected row and column have to be restored after it.
    EXPECT_EQ(cube.SelStartRow(), south);
    EXPECT_EQ(cube.SelStartCol(), 0);
    // The 5 of the record became 50, and the cube shows it without a refresh by the caller.
    EXPECT_EQ(cube.Cube().DataValue(south, 0).ToDouble(), 50.0);
    // Without the double-click option a double click only tells the owner.
    int doubles = 0;
    cube.OnDblClick = [&](QObject*) { ++doubles; };
    cube.SetOptions(dcoEnableEditCell);
    cube.DoOnDblClick(&cube);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(edits, 1);
}

// A press on a data cell does three things: it tells the owner, selects the cell and makes its
// data field the current one, which the display modes and the marker dialog rely on.
TEST_F(Cube, ARightPressSelectsTheCellAndSetsTheCurrentDataField) {
    Item("REGION", foRow);
    Item("SUMMA", foData, "Сумма");
    cube.RefreshData();
    QTableView* view = cube.GridView();
    // Model indexes count the headings too. Model row 2, column 1 is data row 1, column 0, since
    // row 0 and column 0 hold headings.
    const QRect cell = view->visualRect(view->model()->index(2, 1)); // below one heading row
    int presses = 0;
    cube.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++presses; };
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, cell.center());
    // Closes the menu that belongs to the right press, because an open popup would take the next
    // mouse event.
    cube.PopupMenu()->hide();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(cube.HitType(), phtDataCell);
    EXPECT_EQ(cube.SelStartRow(), 1);
    ASSERT_NE(cube.CurrentDataField(), nullptr);
    EXPECT_EQ(cube.CurrentDataField()->SourceName(), S("SUMMA"));
    // Model column 0 is the row heading. A press there belongs to no data field, so the current
    // one is cleared instead of being kept from the last cell.
    const QRect heading = view->visualRect(view->model()->index(1, 0));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(cube.CurrentDataField(), nullptr);
}

TEST_F(Cube, MovingBetweenCells) {
    Item("REGION", foRow);
    Item("PRODUCT", foColumn);
    Item("SUMMA", foData);
    cube.RefreshData();
    // Three regions by two products without footers give rows 0 to 2 and columns 0 to 1. From the
    // corner, moving left or up would leave the grid, and one step right and one down end at (1,
    // 1).
    cube.SetRC(0, 0);
    EXPECT_FALSE(cube.AllowNextCell(cellLeft));
    EXPECT_FALSE(cube.AllowNextCell(cellUp));
    cube.NextCell(cellRight);
    cube.NextCell(cellDown);
    int row = 0, col = 0;
    cube.GetRC(row, col);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    EXPECT_FALSE(cube.AllowNextCell(cellRight));
    cube.SetRC(-1, 0); // ignored
    cube.GetRC(row, col);
    EXPECT_EQ(row, 1);
}

// The cube adds its rows either to its own menu or to one given by the owner. In the second case
// it must take back its own rows and leave the owner's.
TEST_F(Cube, PopupRowsOnItsOwnMenuAndOnAnAssignedOne) {
    QMenu* own = cube.PopupMenu();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->actions().size(), 12);
    EXPECT_EQ(own->actions()[0]->objectName(), S("_mni_EditCell"));
    EXPECT_TRUE(own->actions()[1]->isSeparator());
    EXPECT_EQ(own->actions()[11]->text(), S("Эспорт в Excel..."));
    // The tag marks the rows that belong to the cube, separators included, so they can be told
    // from rows of the owner.
    for (QAction* a : own->actions())
        EXPECT_EQ(a->property("Tag").toInt(), QzDCubePopupTag);

    TQzDcube other;
    QMenu menu;
    menu.addAction(S("Своё"));
    other.SetPopupMenu(&menu);
    // The menu is assigned before Loaded, and the twelve rows of the cube then join the one
    // already there: 13.
    other.Loaded();
    EXPECT_EQ(menu.actions().size(), 13);
    other.InternalDestroyPopup();
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), S("Своё"));
}

TEST_F(Cube, PopupStatesFollowTheLastPress) {
    Item("REGION", foRow);
    Item("SUMMA", foData);
    cube.RefreshData();
    QMenu* menu = cube.PopupMenu();
    // Brings the rows up to date without opening the menu. Nothing has been pressed yet, so rows
    // that work on a cell are disabled, and the edit row is hidden because its option is off.
    cube.UpdateIntItems();
    EXPECT_FALSE(menu->actions()[0]->isVisible());
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    EXPECT_FALSE(menu->actions()[6]->isEnabled());
    EXPECT_TRUE(menu->actions()[7]->isEnabled());
    cube.SetOptions(dcoEnableEditCell);
    QTableView* view = cube.GridView();
    // Model cell (1, 1) is the first data cell. The press selects it and sets the current data
    // field, which turns on the rows that were disabled above.
    QTest::mousePress(view->viewport(), Qt::RightButton, {},
                      view->visualRect(view->model()->index(1, 1)).center());
    menu->hide();
    cube.UpdateIntItems();
    EXPECT_TRUE(menu->actions()[0]->isVisible());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    EXPECT_FALSE(menu->actions()[3]->isChecked());
    EXPECT_TRUE(menu->actions()[6]->isEnabled());
}

TEST_F(Cube, DisplayModesUseTheItemsFormats) {
    Item("REGION", foRow);
    TQzDCubeFieldItem* summa = Item("SUMMA", foData);
    // An item carries one format for plain numbers and another for percentages; the display mode
    // decides which of them the cell text uses.
    summa->SetNumberFormat(S("0.0"));
    summa->SetPercentFormat(S("0%"));
    cube.RefreshData();
    QTableView* view = cube.GridView();
    // The display commands work on the current data field, so a data cell has to be pressed first.
    QTest::mousePress(view->viewport(), Qt::RightButton, {},
                      view->visualRect(view->model()->index(1, 1)).center());
    cube.PopupMenu()->hide();
    const int north = RowOf(S("Север"));
    // The format is written with a point, but the text has the comma of the locale.
    EXPECT_EQ(cube.Cube().DataText(north, 0), S("25,0"));
    QAction* colPercent = cube.PopupMenu()->actions()[4];
    colPercent->trigger();
    EXPECT_EQ(cube.Cube().Field(1)->DisplayMode(), pdmColPercent);
    // Column percent divides by the column total: 25 / 87 is 28.7 %, rounded to 29 by the format
    // without decimals.
    EXPECT_EQ(cube.Cube().DataText(north, 0), S("29%")); // 25 of 87
    cube.DoDisplayAs(pdmNormal);
    EXPECT_EQ(cube.Cube().DataText(north, 0), S("25,0"));
}

TEST_F(Cube, MarkersColourTheCellsOfTheirDataField) {
    Item("PRODUCT", foRow);
    Item("ID", foColumn);
    Item("SUMMA", foData);
    // The ID field is used twice, as a column field and as a data field. The two data fields
    // alternate in the columns, so column 0 is SUMMA and column 1 is this one.
    Item("ID", foData, "Код")->SetAggregateFunc(agfMax);
    TMarkerItem* m = cube.Markers().Add();
    m->SetFieldName(S("SUMMA"));
    // Both ends belong to the range: 10 and 20 match as well as 15.
    m->SetStartValue(10);
    m->SetEndValue(20);
    m->SetColor(0x0000FF); // red
    TMarkerItem* later = cube.Markers().Add();
    later->SetFieldName(S("SUMMA"));
    // Overlaps the first marker at exactly 20, where the marker added later decides.
    later->SetStartValue(20);
    later->SetEndValue(25);
    later->SetColor(0x00FF00);
    cube.RefreshData();
    // Asks for the colour of a made-up value in cell (0, 0) without painting. The colour starts as
    // black, so black coming back means no marker touched it.
    const auto colour = [&](double value) {
        TPivotCellAttributes a;
        a.Value = value;
        a.Row = 0;
        a.Col = 0; // SUMMA
        a.ForeColor = Qt::black;
        cube.DoFetchAttributes(&cube, &a);
        return a.ForeColor;
    };
    EXPECT_EQ(colour(10), QColor(Qt::red));
    EXPECT_EQ(colour(15), QColor(Qt::red));
    EXPECT_EQ(colour(20), QColor(Qt::green)); // both match: the later one
    EXPECT_EQ(colour(25.5), QColor(Qt::black));
    TPivotCellAttributes other;
    // 15 lies inside the red range, but the marker names SUMMA and this column shows the other
    // data field.
    other.Value = 15;
    other.Col = 1; // the other data field
    other.ForeColor = Qt::black;
    cube.DoFetchAttributes(&cube, &other);
    EXPECT_EQ(other.ForeColor, QColor(Qt::black));
    int asked = 0;
    cube.OnFetchAttributes = [&](QObject*, TPivotCellAttributes*) { ++asked; };
    // Clearing the options switches the markers off, yet the owner's handler is still asked, so
    // own colouring does not depend on that option.
    cube.SetOptions(0);
    EXPECT_EQ(colour(15), QColor(Qt::black));
    EXPECT_EQ(asked, 1);
}

// A caption derived from the type changes with it, Sum to Count, until someone types a caption;
// from then on a new type leaves it alone.
TEST_F(Cube, FooterCaptionsFollowTheTypeUnlessTyped) {
    TQzDCubeFieldItem* region = Item("REGION", foRow);
    region->SetGroupFooterType(gfSum);
    EXPECT_EQ(region->GroupFooterCaption(), S("Sum"));
    region->SetGroupFooterType(gfCount);
    EXPECT_EQ(region->GroupFooterCaption(), S("Count"));
    region->SetGroupFooterCaption(S("Итого"));
    region->SetGroupFooterType(gfAverage);
    EXPECT_EQ(region->GroupFooterCaption(), S("Итого"));
    // While loading, a caption that was emptied stays empty although the type changes, so a stored
    // empty caption is not replaced by a derived one.
    cube.SetLoading(true);
    region->SetGroupFooterCaption(QString());
    region->SetGroupFooterType(gfSum);
    EXPECT_EQ(region->GroupFooterCaption(), QString());
}

TEST_F(Cube, FieldsMovedByTheUserReorderTheItems) {
    TQzDCubeFieldItem* summa = Item("SUMMA", foData);
    TQzDCubeFieldItem* region = Item("REGION", foRow);
    TQzDCubeFieldItem* product = Item("PRODUCT", foRow);
    // The refresh links items to engine fields; before it there is no ControlField to hand to
    // MoveField.
    cube.RefreshData();
    // Moving a field in the engine is carried back to the items: the item gets the new orientation
    // and the collection is sorted as row, column, data, so SUMMA goes from first to last.
    cube.MoveField(product->ControlField(), TPivotOrientation::Column);
    EXPECT_EQ(product->Orientation(), foColumn);
    EXPECT_EQ(cube.FieldItems().GetItem(0), region);
    EXPECT_EQ(cube.FieldItems().GetItem(1), product);
    EXPECT_EQ(cube.FieldItems().GetItem(2), summa);
    EXPECT_EQ(cube.FieldItems().IndexOfIField(summa->ControlField()), 2);
}

TEST_F(Cube, RefreshAppliesTheNumberFormatsOfTheItems) {
    Item("REGION", foRow);
    TQzDCubeFieldItem* summa = Item("SUMMA", foData);
    cube.RefreshData();
    summa->SetNumberFormat(S("0.00"));
    // Refresh, unlike RefreshData elsewhere, follows a mere change of format here, and the new
    // format has to reach the engine's field.
    cube.Refresh();
    EXPECT_EQ(cube.Cube().Field(1)->NumberFormat(), S("0.00"));
}

} // namespace
