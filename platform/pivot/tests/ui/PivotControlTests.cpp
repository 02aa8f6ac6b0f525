// The pivot control on the offscreen platform: the grid it shows, presses and double clicks,
// colours asked per cell, fields moved and members hidden from the field bar.

#include "pivot/PivotControl.h"
#include "pivot/PivotModel.h"

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using O = TPivotOrientation;

// Fixture that feeds six records through the control's own FetchData signal, so each test starts
// from the same computed grid. With i from 0 to 5, the kind is "a" for 0 and 3 and "b" otherwise,
// the year alternates 2020 and 2021, and the quantity is i. The sums are 0 and 3 for "a", 6 and 6
// for "b", and 6 and 9 in the total. Members are initialised in declaration order, so control has
// to stay above the fields made from its cube.
struct Control : ::testing::Test {
    TPivotControl control;
    TPivotField* kind = control.Cube().AddField(QStringLiteral("KIND"), QStringLiteral("Вид"), O::Row);
    TPivotField* year = control.Cube().AddField(QStringLiteral("YEAR"), QStringLiteral("Год"), O::Column);
    TPivotField* qty = control.Cube().AddField(QStringLiteral("QTY"), QStringLiteral("Кол-во"), O::Data);
    // Counts runs of the fetch handler, so a test can tell a recomputed grid from one whose data
    // was requested again.
    int fetches = 0;

    // The handler is connected before RefreshData, which gets the records through it.
    void SetUp() override {
        QObject::connect(&control, &TPivotControl::FetchData, [this] {
            ++fetches;
            for (int i = 0; i < 6; ++i)
                control.AddRowEx(Variant::ArrayOf({Variant(i % 3 ? QStringLiteral("b") : QStringLiteral("a")),
                                                   Variant(2020 + i % 2), Variant(i)}));
        });
        kind->SetGroupFooterType(TPivotFooterType::Sum);
        control.resize(600, 400);
        control.show();
        control.RefreshData();
    }

    // Takes model coordinates, which include the headings: data cell (0, 0) is at (1, 1) here.
    QString Text(int modelRow, int modelCol) const {
        const TPivotModel* m = control.Model();
        return m->data(m->index(modelRow, modelCol)).toString();
    }
    // Takes data coordinates, without headings. visualRect is relative to the viewport, so the
    // clicks go to the viewport and not to the view.
    QPoint CellPoint(int row, int col) const {
        return control.GridView()->visualRect(control.Model()->IndexOfCell(row, col)).center();
    }
};

TEST_F(Control, ShowsHeadingsCellsAndTotals) {
    EXPECT_EQ(fetches, 1);
    const TPivotModel* m = control.Model();
    ASSERT_EQ(m->rowCount(), 1 + 3);    // one column level; a, b, total
    ASSERT_EQ(m->columnCount(), 1 + 2); // one row level; 2020, 2021
    EXPECT_EQ(Text(0, 0), QStringLiteral("Вид"));
    EXPECT_EQ(Text(0, 1), QStringLiteral("2020"));
    EXPECT_EQ(Text(1, 0), QStringLiteral("a"));
    EXPECT_EQ(Text(3, 0), QStringLiteral("Итого"));
    EXPECT_EQ(Text(1, 1), QStringLiteral("0")); // a: 0 (2020) and 3 (2021)
    EXPECT_EQ(Text(1, 2), QStringLiteral("3"));
    EXPECT_EQ(Text(3, 1), QStringLiteral("6")); // 0 + 2 + 4
    control.SetDataNotAvailableCaption(QStringLiteral("н/д"));
    // Hiding "a", the first value of KIND, has to bring "b" up to the first row below the
    // headings.
    control.Cube().Field(O::Row, 0)->Values().Item(0)->SetVisible(false);
    control.Refresh();
    EXPECT_EQ(Text(1, 0), QStringLiteral("b"));
}

TEST_F(Control, APressRemembersTheHitAndMovesTheCurrentCell) {
    std::vector<std::pair<Qt::MouseButton, TPivotHit>> presses;
    QObject::connect(&control, &TPivotControl::MouseDown,
                     [&](Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
                         // CalcHit is read inside the signal, so the control must have recorded
                         // the hit before it emits MouseDown.
                         presses.emplace_back(b, control.CalcHit());
                     });
    QTest::mouseClick(control.GridView()->viewport(), Qt::LeftButton, {}, CellPoint(1, 1));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].second.HitType, phtDataCell);
    EXPECT_EQ(control.SelStartRow(), 1);
    EXPECT_EQ(control.SelStartCol(), 1);
    EXPECT_EQ(control.Cube().CurrentRow(), 1);
    // A right click reports the cell but leaves the selection to the handlers.
    QTest::mouseClick(control.GridView()->viewport(), Qt::RightButton, {}, CellPoint(0, 0));
    EXPECT_EQ(presses.back().second.Row, 0);
    EXPECT_EQ(control.SelStartRow(), 1);
    // Model coordinates again: row 0, column 1 is the 2020 heading, which CellPoint cannot
    // address.
    const QRect heading = control.GridView()->visualRect(control.Model()->index(0, 1));
    QTest::mouseClick(control.GridView()->viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(control.CalcHit().HitType, phtColHeading);
}

TEST_F(Control, SelectionSetInCodeShowsInTheView) {
    // Row 2 is the total line and columns 0 and 1 are the two years, so the range covers 1 x 2 = 2
    // cells, and its start corner becomes the current index.
    control.SetSelStartRow(2);
    control.SetSelEndRow(2);
    control.SetSelStartCol(0);
    control.SetSelEndCol(1);
    EXPECT_EQ(control.GridView()->currentIndex(), control.Model()->IndexOfCell(2, 0));
    EXPECT_EQ(control.GridView()->selectionModel()->selectedIndexes().size(), 2);
}

TEST_F(Control, DoubleClicksEditDataCellsAndCollapseHeadings) {
    // HALF is a second row level, which gives "a" something to fold away. It is added last, so its
    // value comes fourth in each record.
    TPivotField* half = control.Cube().AddField(QStringLiteral("HALF"), QString(), O::Row);
    // Left connected, the fixture's handler would add its own six three-value records beside the
    // new ones.
    QObject::disconnect(&control, &TPivotControl::FetchData, nullptr, nullptr);
    QObject::connect(&control, &TPivotControl::FetchData, [this] {
        for (int i = 0; i < 6; ++i)
            control.AddRowEx(Variant::ArrayOf({Variant(i % 3 ? QStringLiteral("b") : QStringLiteral("a")),
                                               Variant(2020 + i % 2), Variant(i), Variant(i < 3)}));
    });
    (void)half;
    control.RefreshData();
    const int rowsBefore = control.Cube().RowCount();
    int doubles = 0;
    QObject::connect(&control, &TPivotControl::DblClick, [&] { ++doubles; });
    // A double click on a data cell is passed on as DblClick; on a heading it folds the group
    // instead, so the count stays at 1 below.
    QTest::mouseDClick(control.GridView()->viewport(), Qt::LeftButton, {}, CellPoint(0, 0));
    EXPECT_EQ(doubles, 1);
    const QRect a = control.GridView()->visualRect(control.Model()->index(control.Model()->HeadingRows(), 0));
    QTest::mouseDClick(control.GridView()->viewport(), Qt::LeftButton, {}, a.center());
    EXPECT_EQ(doubles, 1);
    // Folding "a" hides its two HALF rows, from record 0 (true) and record 3 (false).
    EXPECT_LT(control.Cube().RowCount(), rowsBefore);
    EXPECT_TRUE(control.Cube().IsCollapsed(TPivotAxis::Rows, 0, 1));
    EXPECT_TRUE(Text(control.Model()->HeadingRows(), 0).startsWith(QStringLiteral("+ ")));
}

TEST_F(Control, FetchAttributesColoursTheCellText) {
    // Connected after the fixture's refresh with no other refresh following, so the colour has to
    // be asked for when the model is read. The limit separates the two cells of "a": 3 in 2021
    // turns red, 0 in 2020 does not.
    QObject::connect(&control, &TPivotControl::FetchAttributes, [](TPivotCellAttributes* a) {
        if (a->Value >= 3) a->ForeColor = Qt::red;
    });
    const TPivotModel* m = control.Model();
    EXPECT_EQ(m->data(m->IndexOfCell(0, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_NE(m->data(m->IndexOfCell(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    control.SetTotalsBackColor(QColor(0xFF, 0xFF, 0xD9));
    EXPECT_EQ(m->data(m->IndexOfCell(2, 0), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0xFF, 0xFF, 0xD9));
}

TEST_F(Control, TheFieldBarMovesFieldsAndHidesMembers) {
    int pivots = 0;
    QObject::connect(&control, &TPivotControl::Pivot, [&] { ++pivots; });
    auto* yearButton = control.FieldBar()->findChild<QToolButton*>(QStringLiteral("field_YEAR"));
    ASSERT_NE(yearButton, nullptr);
    QAction* toRows = nullptr;
    for (QAction* action : yearButton->menu()->actions())
        if (action->text() == QStringLiteral("Переместить в строки")) toRows = action;
    ASSERT_NE(toRows, nullptr);
    // YEAR lands behind KIND, at position 1 counted from 0. With no column field left, the grid
    // keeps a single value column.
    toRows->trigger();
    EXPECT_EQ(pivots, 1);
    EXPECT_EQ(year->Orientation(), O::Row);
    EXPECT_EQ(year->Position(), 1);
    EXPECT_EQ(control.Cube().ColCount(), 1);
    EXPECT_EQ(fetches, 1); // recomputed, not refetched

    auto* kindButton = control.FieldBar()->findChild<QToolButton*>(QStringLiteral("field_KIND"));
    QAction* a = nullptr;
    for (QAction* action : kindButton->menu()->actions())
        if (action->text() == QStringLiteral("a")) a = action;
    ASSERT_NE(a, nullptr);
    // setChecked emits toggled and not triggered, so the bar has to follow the check state itself.
    a->setChecked(false);
    EXPECT_FALSE(kind->Values().Item(0)->Visible());
    EXPECT_EQ(control.Cube().RowHeading(0, 1), QStringLiteral("b"));

    control.SetAllowUserPivotFields(false);
    control.SetAllowFiltering(false);
    EXPECT_EQ(control.FieldBar()->findChild<QToolButton*>(QStringLiteral("field_KIND"))->menu(), nullptr);
}

TEST_F(Control, AFieldMovedThroughItsOpenMenu) {
    auto* button = control.FieldBar()->findChild<QToolButton*>(QStringLiteral("field_YEAR"));
    ASSERT_NE(button, nullptr);
    // showMenu blocks in the menu's own event loop until the menu closes, so the click is queued
    // beforehand and the timer fires inside that loop. A failed ASSERT leaves this lambda, not the
    // test.
    QTimer::singleShot(100, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Переместить в страницы"))
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    button->showMenu();
    QCoreApplication::processEvents();
    // processEvents does not carry out deleteLater, so deferred deletions are sent explicitly. The
    // button is then looked up by name again, because the old pointer may no longer be valid.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(year->Orientation(), O::Page);
    EXPECT_NE(control.FieldBar()->findChild<QToolButton*>(QStringLiteral("field_YEAR")), nullptr);
}

TEST_F(Control, SavesAndLoadsItsOwnFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("view.cub"));
    control.Save(file, 3);
    // This control has no FetchData handler, so its six records can come from the file alone.
    TPivotControl other;
    other.Load(file);
    EXPECT_EQ(other.Cube().RecordCount(), 6);
    EXPECT_EQ(other.Model()->rowCount(), control.Model()->rowCount());
    EXPECT_EQ(other.Cube().DataText(2, 1), control.Cube().DataText(2, 1));
    EXPECT_THROW(other.Load(dir.filePath(QStringLiteral("none.cub"))), EPivotError);
    EXPECT_THROW(control.Save(dir.filePath(QStringLiteral("no/such/folder.cub"))), EPivotError);
}

TEST_F(Control, PrintsAsAnHtmlTable) {
    control.SetHeaderCaption(QStringLiteral("Отгрузки"));
    const QString html = control.ToHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>Отгрузки</h3>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Итого</b>")));
}

} // namespace

// The grid has no header to widen a column by: every heading and value shows whole, a column
// heading over the run of columns it heads.
TEST(PivotGrid, NoHeadingOrValueIsCut) {
    // The store changes every two records and the year cycles every three, so both stores get all
    // three years: the first has 2020, 2021, 2021 and 2022.
    TPivotControl control;
    control.Cube().AddField(QStringLiteral("GOODS"), QStringLiteral("Наименование товара на складе"), O::Row);
    control.Cube().AddField(QStringLiteral("STORE"), QStringLiteral("Склад"), O::Column);
    control.Cube().AddField(QStringLiteral("YEAR"), QStringLiteral("Год"), O::Column);
    control.Cube().AddField(QStringLiteral("QTY"), QStringLiteral("Кол-во"), O::Data);
    QObject::connect(&control, &TPivotControl::FetchData, [&] {
        for (int i = 0; i < 8; ++i)
            control.AddRowEx(Variant::ArrayOf(
                {Variant(i % 2 ? QStringLiteral("Бумага для принтеров и копировальных аппаратов")
                               : QStringLiteral("Клей")),
                 Variant(i % 4 < 2 ? QStringLiteral("Склад готовой продукции в Подольске")
                                   : QStringLiteral("Основной")),
                 Variant(2020 + i % 3), Variant(i * 1000)}));
    });
    control.resize(500, 300);
    control.show();
    control.RefreshData();
    const QTableView* view = control.GridView();
    const TPivotModel* model = control.Model();
    ASSERT_GE(model->HeadingRows(), 2);
    QStringList cut;
    for (int row = 0; row < model->rowCount(); ++row)
        for (int col = 0; col < model->columnCount(); ++col) {
            const QModelIndex index = model->index(row, col);
            if (index.data().toString().isEmpty()) continue;
            // A spanning heading is measured against the summed width of its columns, not the
            // first one alone.
            int have = 0;
            for (int c = col; c < col + view->columnSpan(row, col); ++c)
                have += view->columnWidth(c);
            // The size hint is the width the delegate wants, so a larger hint means shortened
            // text. Such texts are collected and listed together in the failure message.
            if (view->sizeHintForIndex(index).width() > have) cut << index.data().toString();
        }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
    // A store heads the years under it: one heading over their columns.
    EXPECT_GT(view->columnSpan(0, model->HeadingCols()), 1);
}
