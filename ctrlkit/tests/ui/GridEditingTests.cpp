// The data grid as a user edits and reads it on the offscreen platform: the delete question and
// refusals through the message boxes, a refused post that keeps the row, the footer of summaries
// under its columns, bands found by caption and kept together, captions of several lines, a
// header click that sorts without losing the layout, the filter drop-downs of the columns, and
// the column customisation.

#include "QzGridFooter.h"
#include "QzGridHeader.h"
#include "support/GridFixture.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzButton.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <widgets/DataEditorDelegate.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The steps share one dataset and build on each other: a delete of one record, a delete of two, a
// refused post, then a value typed and posted. Reordering them changes the rows that the later
// indexes refer to.
TEST_F(StaffGrid, DeletingAsksInRussianAndARefusalKeepsTheRecordInEdit) {
    ASSERT_TRUE(grid.EditingEnabled());
    grid.setFocus();
    grid.setCurrentIndex(grid.Model()->index(1, 1));
    {
        // Replies are used up in order, one per question, and Requests keeps what was asked. "Нет"
        // leaves all five records; "Да" removes the second, Петров.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U("Нет")), TQzDialogAnswer::Press(U("Да"))});
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(ds->RecordCount(), 5);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(ds->RecordCount(), 4);
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, RSConfirmDataSetDelete);
        EXPECT_EQ(answers.Requests()[0].Caption, RSConfirm);
    }
    EXPECT_EQ(ShownNames(*ds), (QStringList{U("Иванов"), U("Сидоров"), U("Орлов"), U("O'Brien")}));

    // Several selected rows: one question for all.
    grid.SetMultiSelect(true);
    // Clearing first makes sure that only the two rows picked below are selected. Of the four
    // remaining records, rows 0 and 2 are Иванов and Орлов.
    grid.clearSelection();
    grid.selectionModel()->select(grid.Model()->index(0, 1), QItemSelectionModel::Select);
    grid.selectionModel()->select(grid.Model()->index(2, 1), QItemSelectionModel::Select);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U("Да"))});
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, U("Удалить выделенные записи?"));
    }
    EXPECT_EQ(ShownNames(*ds), (QStringList{U("Сидоров"), U("O'Brien")}));
    grid.SetMultiSelect(false);

    // A post the dataset refuses: the message, and the grid stays on the record in edit.
    ds->FieldByName(U("QTY"))->SetCustomConstraint(U("QTY < 100"));
    ds->FieldByName(U("QTY"))->SetConstraintErrorMessage(U("Не больше 99"));
    grid.setCurrentIndex(grid.Model()->index(0, 3));
    // Writing through the model puts the record in edit but does not post it, so the constraint
    // has not been checked yet.
    ASSERT_TRUE(grid.Model()->setData(grid.Model()->index(0, 3), U("500")));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        // Leaving the row is what triggers the post. 500 breaks QTY < 100, so the message appears
        // and the current cell returns to row 0.
        grid.setCurrentIndex(grid.Model()->index(1, 3));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, U("Не больше 99"));
        EXPECT_EQ(answers.Requests()[0].Caption, RSError);
    }
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    // Escape cancels the pending edit, and the quantity is 9 again instead of 500.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldByName(U("QTY"))->AsInteger(), 9);

    // A value typed into a cell: Enter goes on to the next column, and at the last one posts.
    grid.setCurrentIndex(grid.Model()->index(0, 3));
    // The first Return only opens the cell's editor; a second one, sent to the editor, accepts the
    // value.
    QTest::keyClick(&grid, Qt::Key_Return);
    auto* editor = grid.Delegate()->OpenEditor();
    ASSERT_NE(editor, nullptr);
    auto* line = editor->findChild<QLineEdit*>();
    // The old text is selected so that typing replaces it.
    line->selectAll();
    QTest::keyClicks(line, U("12"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(ds->FieldByName(U("QTY"))->AsInteger(), 12);
    // Accepting a cell puts 12 in the field and moves to column 4, but the record is still
    // unposted.
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(grid.currentIndex().column(), 4);
    grid.setCurrentIndex(grid.Model()->index(0, grid.ColumnCount() - 1));
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_NE(grid.Delegate()->OpenEditor(), nullptr);
    // The key goes to the focus proxy, the widget inside the editor that actually takes input. In
    // the last column this Return posts the record.
    QTest::keyClick(grid.Delegate()->OpenEditor()->focusProxy(), Qt::Key_Return);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    // Reads the value from the record itself. The constraint is still set, and 12 satisfies it.
    EXPECT_EQ(ds->FieldValueAt(0, ds->FieldByName(U("QTY"))).ToInt(), 12);
    grid.SetEditingEnabled(false);
    EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(StaffGrid, TheFooterShowsTheSummariesOfTheShownRecordsUnderTheirColumns) {
    // The column is a copy, so a change takes effect only when it is handed back through
    // SetColumn.
    TQzDBGridColumn qty = grid.Column(3);
    qty.FooterKind = dskSum;
    grid.SetColumn(3, qty);
    TQzDBGridColumn id = grid.Column(0);
    id.FooterKind = dskCount;
    grid.SetColumn(0, id);
    // Taken before the footer appears, to compare the scrollable page with and without it.
    const int rowsBefore = grid.verticalScrollBar()->pageStep();
    grid.SetShowFooter(true);
    TQzGridFooter* footer = grid.Columns().Footer();
    ASSERT_TRUE(footer->isVisible());
    // QRect::bottom is the last row of pixels inside the rectangle, so one more is the first row
    // below the viewport.
    EXPECT_EQ(footer->geometry().top(), grid.viewport()->geometry().bottom() + 1);
    EXPECT_LE(grid.verticalScrollBar()->pageStep(), rowsBefore);
    // The sum skips O'Brien, who has no quantity, while the count includes him. The name column
    // has no summary kind, so its footer text is empty.
    EXPECT_EQ(grid.Columns().FooterText(3), U("20"));
    EXPECT_EQ(grid.Columns().FooterText(0), U("5"));
    EXPECT_EQ(grid.Columns().FooterText(1), QString());
    const QRect cell = footer->CellRect(3);
    EXPECT_EQ(cell.left(), grid.horizontalHeader()->sectionViewportPosition(3) + 1);

    ds->SetRecNo(2);
    ds->Edit();
    ds->FieldByName(U("QTY"))->SetAsInteger(100);
    ds->Post();
    // The old quantity of record 2 was 7: 20 - 7 + 100 = 113. The total follows the post without a
    // refresh.
    EXPECT_EQ(grid.Columns().FooterText(3), U("113"));
    grid.SetFilterText(U("DEPT = 'Склад'"));
    grid.SetFilterActive(true);
    // The summaries cover the records that pass the filter: three of the five, adding up to 12.
    // The quantity of 100 is not among them.
    EXPECT_EQ(grid.Columns().FooterText(3), U("12"));
    EXPECT_EQ(grid.Columns().FooterText(0), U("3"));
    grid.SetShowFooter(false);
    EXPECT_FALSE(footer->isVisible());
}

TEST_F(StaffGrid, BandsAreFoundByCaptionAndTheirColumnsStayTogether) {
    const int lineHeight = grid.horizontalHeader()->sizeHint().height();
    const int extra = grid.BandOfCaption(U("Прочее"));
    EXPECT_EQ(extra, 1);
    // The caption is matched without regard to case, so both spellings lead to the same band.
    EXPECT_EQ(grid.BandOfCaption(U("прочее")), 1);
    for (int c : {3, 4}) {
        TQzDBGridColumn column = grid.Column(c);
        column.BandIndex = extra;
        grid.SetColumn(c, column);
    }
    EXPECT_TRUE(grid.ShowBands());
    auto* header = grid.Columns().Header();
    EXPECT_GT(header->sizeHint().height(), lineHeight);
    // The band's caption spans its columns, which stand after those of band 0.
    const QRect band = header->BandRect(1);
    // Gives the last pixel of a section, to match QRect::right: a section at 100 that is 50 wide
    // ends at 149.
    const auto right = [header](int c) {
        return header->sectionViewportPosition(c) + header->sectionSize(c) - 1;
    };
    // The order of the two columns inside the band is not assumed, hence the minimum and maximum.
    EXPECT_EQ(band.left(), std::min(header->sectionViewportPosition(3), header->sectionViewportPosition(4)));
    EXPECT_EQ(band.right(), std::max(right(3), right(4)));
    // Of six columns, four stay in band 0 at positions 0 to 3, so the other band starts at 4.
    EXPECT_EQ(std::min(header->visualIndex(3), header->visualIndex(4)), 4);
    // A column moved into the other band's place goes back to its own band; within its band it
    // moves.
    header->moveSection(header->visualIndex(1), 5);
    EXPECT_LT(header->visualIndex(1), 4);
    EXPECT_EQ(std::min(header->visualIndex(3), header->visualIndex(4)), 4);
    // Noted before the move, so the test checks only that the order flips, whichever it was.
    const bool threeFirst = header->visualIndex(3) < header->visualIndex(4);
    header->moveSection(header->visualIndex(3), header->visualIndex(4));
    EXPECT_EQ(header->visualIndex(3) < header->visualIndex(4), !threeFirst);

    // Captions of several lines: as many as asked for, or as the captions have.
    const int bandsOnly = header->BandHeight();
    grid.SetShowBands(false);
    TQzDBGridColumn name = grid.Column(1);
    name.Caption = U("Фамилия\nсотрудника");
    grid.SetColumn(1, name);
    EXPECT_EQ(header->sizeHint().height(), header->CaptionHeight());
    EXPECT_GE(header->CaptionHeight(), 2 * header->fontMetrics().lineSpacing());
    // An explicit line count applies even when it exceeds what the captions need, here three
    // against two.
    grid.SetHeaderLines(3);
    EXPECT_GE(header->CaptionHeight(), 3 * header->fontMetrics().lineSpacing());
    EXPECT_GT(bandsOnly, 0);
}

// Width, column order and current record are changed first, so that a sort which rebuilt the
// columns or moved the dataset would show.
TEST_F(StaffGrid, AHeaderClickSortsAndTheLayoutStays) {
    TQzDBGridColumn qty = grid.Column(3);
    qty.Width = 91;
    grid.SetColumn(3, qty);
    grid.horizontalHeader()->moveSection(2, 0);
    ds->SetRecNo(2); // Петров
    QHeaderView* header = grid.horizontalHeader();
    // The point lies well inside the section, away from the border where a press would start
    // resizing.
    const QPoint at(header->sectionViewportPosition(3) + 10, header->height() - 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(grid.Model()->SortColumn(), 3);
    // Collects the names in the order the grid shows them, which after sorting is no longer the
    // dataset's order.
    const QStringList names = [&] {
        QStringList result;
        for (int r = 0; r < grid.Model()->rowCount(); ++r)
            result << grid.Model()->data(grid.Model()->index(r, 1)).toString();
        return result;
    }();
    // A missing quantity sorts before the numbers, which puts O'Brien first.
    EXPECT_EQ(names.first(), U("O'Brien"));
    EXPECT_EQ(grid.columnWidth(3), 91);
    EXPECT_EQ(header->visualIndex(2), 0);
    // The current row follows its record to the new place, while the dataset stays on record 2.
    EXPECT_EQ(grid.Model()->data(grid.currentIndex().siblingAtColumn(1)).toString(), U("Петров"));
    EXPECT_EQ(ds->RecNo(), 2) << "sorting moves no record";
}

TEST_F(StaffGrid, TheColumnsFilterDropDownsFilterTheGrid) {
    QStringList filters;
    QObject::connect(&grid, &TQzDBGrid::FilterChanged, [&filters](const QString& text) { filters << text; });
    auto* header = grid.Columns().Header();
    EXPECT_TRUE(header->FilterButtonRect(2).isEmpty());
    // Measured before the drop-downs appear, to show that the caption gives up room for its
    // button.
    const QRect roomAlone = header->CaptionTextRect(2);
    grid.SetAutoFilter(true);
    EXPECT_FALSE(header->FilterButtonRect(2).isEmpty());
    // The caption keeps to the left of its drop-down.
    EXPECT_LT(header->CaptionTextRect(2).right(), header->FilterButtonRect(2).left());
    EXPECT_LT(header->CaptionTextRect(2).width(), roomAlone.width());
    // Five records yield two distinct departments in sorted order. A column with missing values
    // offers Null as its first entry.
    const std::vector<Variant> depts = grid.ColumnFilterValues(2);
    ASSERT_EQ(depts.size(), 2u);
    EXPECT_EQ(depts[0].ToString(), U("Офис"));
    EXPECT_TRUE(grid.ColumnFilterValues(3).front().IsNull()) << "O'Brien has no quantity";

    grid.SetColumnFilter(2, Variant(U("Склад")));
    EXPECT_EQ(grid.Model()->rowCount(), 3);
    EXPECT_TRUE(grid.ColumnFiltered(2));
    // Variant::Null() is a filter of its own and asks for records without a quantity. An empty
    // Variant(), used below, takes the column's filter off. Filters on several columns are joined
    // with "and", so three rows shrink to one.
    grid.SetColumnFilter(3, Variant::Null());
    EXPECT_EQ(grid.Model()->rowCount(), 1);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 1)).toString(), U("O'Brien"));
    EXPECT_EQ(filters.last(), U("DEPT = 'Склад' and QTY is null"));
    grid.SetColumnFilter(3, Variant());
    grid.SetColumnFilter(2, Variant());
    EXPECT_EQ(grid.Model()->rowCount(), 5);
    EXPECT_FALSE(grid.FilterActive());

    // A click on the drop-down offers "(Все)" and the values.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->FilterButtonRect(2).center());
    // The click returns with the menu still open, so it can be looked up by its object name.
    auto* menu = grid.findChild<QMenu*>(QStringLiteral("FilterMenu"));
    ASSERT_NE(menu, nullptr);
    // "(Все)" comes ahead of the two departments, so index 2 is the second value.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), U("(Все)"));
    EXPECT_EQ(menu->actions()[2]->text(), U("Склад"));
    menu->actions()[2]->trigger();
    // Triggering an action from code does not close the menu.
    menu->close();
    EXPECT_EQ(grid.Model()->rowCount(), 3);
}

TEST_F(StaffGrid, ACaptionDroppedOnTheGroupPanelGroupsByItsColumn) {
    grid.SetShowGroupPanel(true);
    QWidget* panel = grid.GroupPanel();
    ASSERT_TRUE(panel->isVisible());
    QHeaderView* header = grid.horizontalHeader();
    // From top to bottom the order is panel, header, rows, with none covering another.
    EXPECT_LE(panel->geometry().bottom(), header->geometry().top());
    EXPECT_GE(grid.viewport()->geometry().top(), header->geometry().bottom());
    const QPoint caption(header->sectionViewportPosition(2) + 20, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, caption);
    // The coordinates are the header's, so a negative y lies above it: for a panel 30 high, y is
    // -15, its middle.
    QTest::mouseMove(header->viewport(), QPoint(caption.x(), -panel->height() / 2));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(caption.x(), -panel->height() / 2));
    EXPECT_EQ(grid.GroupFields(), QStringList{U("DEPT")});
    // Grouping puts a heading row ahead of the records, so row 0 is no longer a record. Ungrouping
    // brings back the plain five rows.
    EXPECT_TRUE(grid.Model()->IsGroupRow(0));
    EXPECT_EQ(header->visualIndex(2), 2) << "the caption went back to its place";
    auto* ungroup = panel->findChild<QToolButton*>(U("Ungroup"));
    ASSERT_NE(ungroup, nullptr);
    ungroup->click();
    EXPECT_TRUE(grid.GroupFields().isEmpty());
    EXPECT_EQ(grid.Model()->rowCount(), 5);
    grid.SetShowGroupPanel(false);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StaffGrid, TheCustomisationShowsAndHidesTheColumnsThatAllowIt) {
    // Hidden and barred from customising, this column must be missing from the list and still
    // hidden after OK.
    TQzDBGridColumn id = grid.Column(0);
    id.DisableCustomizing = true;
    id.Visible = false;
    grid.SetColumn(0, id);
    // Armed first, because CustomizeColumns blocks until its window closes.
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), U("Настройка колонок"));
        auto* list = w->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 5);
        EXPECT_EQ(list->item(0)->text(), U("NAME"));
        // Laid out from its contents: nothing sticks out of the window.
        for (const QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                EXPECT_TRUE(w->rect().contains(child->geometry())) << child->objectName().toStdString();
        // The list leaves out column 0, so its entries sit one lower than the grid's columns: item
        // 2 is column 3.
        list->item(2)->setCheckState(Qt::Unchecked); // QTY
        Button(w, U("OK"))->click();
    });
    EXPECT_TRUE(grid.CustomizeColumns());
    EXPECT_TRUE(grid.isColumnHidden(3));
    EXPECT_FALSE(grid.Column(3).Visible);
    EXPECT_TRUE(grid.isColumnHidden(0));
    // Refreshing reloads the model, so the hidden state has to come from the grid's own column
    // settings.
    ds->Refresh();
    EXPECT_TRUE(grid.isColumnHidden(3)) << "a model reset keeps what the user chose";
}

} // namespace
