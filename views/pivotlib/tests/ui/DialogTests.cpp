// The marker dialog, the filter dialog and the colour box on the offscreen platform, run from a
// pivot fed by a client dataset.

#include "support/ModalDriver.h"

#include "pivotlib/QzDCube.h"
#include "pivotlib/QzDCubeFilterDlg.h"
#include "pivotlib/QzDataMarker.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Dataset, source and cube are declared in the order they depend on each other, so the cube is
// destroyed before the source and the dataset.
struct Dialogs : ::testing::Test {
    TClientDataSet ds;
    TDataSource source{&ds};
    TQzDcube cube;

    void SetUp() override {
        ds.FieldDefs().Add(S("KIND"), TFieldType::ftString, 10);
        ds.FieldDefs().Add(S("COLOR"), TFieldType::ftString, 10);
        ds.FieldDefs().Add(S("QTY"), TFieldType::ftInteger);
        ds.CreateDataSet();
        const char* kinds[] = {"a", "b", "c"};
        // Each pair of kind and colour occurs once: a, b, c in red hold 1, 2, 3 and in blue 4, 5,
        // 6. A cell therefore shows the value of a single record, which makes the results easy to
        // trace.
        for (int i = 0; i < 6; ++i)
            ds.AppendRecord(
                {Variant(S(kinds[i % 3])), Variant(i < 3 ? S("red") : S("blue")), Variant(i + 1)});
        const struct {
            const char* field;
            TQzDCubeFieldOrientation o;
        } items[] = {{"KIND", foRow}, {"COLOR", foColumn}, {"QTY", foData}};
        for (const auto& i : items) {
            TQzDCubeFieldItem* item = cube.FieldItems().Add();
            item->SetFieldName(S(i.field));
            item->SetCaption(S(i.field));
            item->SetOrientation(i.o);
        }
        cube.resize(500, 300);
        cube.show();
        cube.Loaded();
        cube.SetDataSource(&source);
        cube.RefreshData();
    }
    // Takes data coordinates and adds one to each for the heading row and heading column. The
    // press makes the cell's data field current, as the marker dialog needs; the menu is closed so
    // that it does not take later events.
    void PressCell(int row, int col) {
        QTableView* view = cube.GridView();
        const QModelIndex index = view->model()->index(row + 1, col + 1);
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(index).center());
        cube.PopupMenu()->hide();
    }
};

TEST_F(Dialogs, MarkerDialogAddsRangesInTheChosenColours) {
    TfrmDataMarker dialog;
    // New markers get this field name, so it is set before the first Add.
    dialog.SetFieldName(S("QTY"));
    dialog.edtStart->setText(S("1,5"));
    dialog.edtEnd->setText(S("x"));
    // The start is valid and the end is not: Add must fail before it creates a marker, leaving the
    // list empty.
    EXPECT_THROW(dialog.Add(), Exception);
    EXPECT_EQ(dialog.Markers().Count(), 0);
    dialog.edtEnd->setText(S("4"));
    // 55 is the last of the 56 entries, which lets the test reach the point where the selection
    // runs off the palette.
    dialog.QzColorBox->Colors().SetIndex(55);
    dialog.Add();
    ASSERT_EQ(dialog.Markers().Count(), 1);
    const TMarkerItem* m = dialog.Markers().GetItem(0);
    EXPECT_EQ(m->FieldName(), S("QTY"));
    EXPECT_EQ(m->StartValue(), 1.5);
    EXPECT_EQ(m->EndValue(), 4.0);
    EXPECT_EQ(m->Color(), dialog.QzColorBox->Colors().GetColors(55));
    EXPECT_EQ(dialog.lsbDataMarkers->item(0)->text(), S("1,5 - 4"));
    EXPECT_EQ(dialog.QzColorBox->Colors().Index(), -1); // after 55: none
    // Adding moves the colour on by one, so successive ranges differ. From 55 it goes to -1, which
    // gives this marker clNone, and the next step leads to 0.
    dialog.Add();
    EXPECT_EQ(dialog.Markers().GetItem(1)->Color(), clNone);
    EXPECT_EQ(dialog.QzColorBox->Colors().Index(), 0);
    EXPECT_FALSE(dialog.actDelete->isEnabled());
    // Delete works on the current row of the list, so it is enabled once a row is chosen.
    dialog.lsbDataMarkers->setCurrentRow(0);
    EXPECT_TRUE(dialog.actDelete->isEnabled());
    dialog.actDelete->click();
    EXPECT_EQ(dialog.Markers().Count(), 1);
    EXPECT_EQ(dialog.lsbDataMarkers->count(), 1);
    // Rebuilds the list from the markers. The text must match the one Add wrote, so both ways have
    // to format a range alike.
    dialog.FillListBox();
    EXPECT_EQ(dialog.lsbDataMarkers->item(0)->text(), S("1,5 - 4"));
}

TEST_F(Dialogs, AWrongRangeIsShownAndNothingAdded) {
    TfrmDataMarker dialog;
    dialog.edtEnd->setText(S("много"));
    // Answers the message box with Enter. It has to exist before the click, because the box waits
    // for an answer.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // The button goes further than a direct Add(): the exception does not leave the click but ends
    // as a message to the user.
    dialog.actAdd->click();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, S("Направильно задан диапазон!"));
    EXPECT_EQ(dialog.Markers().Count(), 0);
}

TEST_F(Dialogs, TheCubesMarkerDialogStartsAtTheCellsValueAndTakesTheMarkersOnOk) {
    // A marker of a field the cube does not show. It must still appear in the dialog and survive
    // OK, since the dialog takes over the whole list.
    TMarkerItem* other = cube.Markers().Add();
    other->SetFieldName(S("SOMETHING"));
    PressCell(0, 1); // a / red: 1
    // The callback is registered first because DoDataMarkerDlg does not return until the dialog is
    // closed. A failed ASSERT inside leaves the lambda, not the test.
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmDataMarker*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Caption(), S("Выделение цветом"));
        EXPECT_EQ(dialog->edtEnd->text(), S("1"));
        EXPECT_EQ(dialog->lsbDataMarkers->count(), 1); // the markers of every field
        dialog->QzColorBox->Colors().SetIndex(16);     // red
        dialog->Add();
        dialog->btnOk->click();
    });
    cube.DoDataMarkerDlg();
    ASSERT_EQ(cube.Markers().Count(), 2);
    EXPECT_EQ(cube.Markers().GetItem(1)->FieldName(), S("QTY"));
    EXPECT_EQ(cube.SelStartRow(), 0);
    EXPECT_EQ(cube.SelStartCol(), 1);
    // Data cell (0, 1) again, now as a model index with the headings counted. Its value 1 lies in
    // the new range, so the view paints it red without another refresh.
    const QModelIndex cell = cube.GridView()->model()->index(1, 2);
    EXPECT_EQ(cube.GridView()->model()->data(cell, Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::red));

    // Cancel drops what the dialog holds and leaves the cube's two markers.
    WhenModal([](QWidget* window) { qobject_cast<TfrmDataMarker*>(window)->btnCancel->click(); });
    cube.DoDataMarkerDlg();
    EXPECT_EQ(cube.Markers().Count(), 2);
}

TEST_F(Dialogs, FilterTreeShowsFieldsWithValues) {
    TfrmDCubeFilterDlg dialog;
    // Hidden before Fill, because the tree takes its check marks from the visibility of the values
    // at that moment. One of three hidden makes the field partially checked.
    cube.Cube().Field(0)->Values().Item(1)->SetVisible(false); // b
    dialog.Fill(cube);
    QTreeWidget* vt = dialog.VT;
    ASSERT_EQ(vt->topLevelItemCount(), 3);
    QTreeWidgetItem* kind = vt->topLevelItem(0);
    EXPECT_EQ(kind->text(0), S("KIND"));
    EXPECT_EQ(kind->childCount(), 3);
    EXPECT_EQ(kind->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(kind->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(vt->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(vt->topLevelItem(2)->isHidden()); // the data field has no values
}

TEST_F(Dialogs, OkKeepsOneValueOfAFieldUncheckedWhole) {
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmDCubeFilterDlg*>(window);
        ASSERT_NE(dialog, nullptr);
        // Unchecking the field unchecks a, b and c. A field without a visible value would leave
        // nothing to show, so the first value, a, is kept.
        dialog->VT->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        dialog->VT->topLevelItem(1)->child(0)->setCheckState(0, Qt::Unchecked); // blue
        dialog->ButtonsPanel->ButtonControl(0)->click();
    });
    EXPECT_TRUE(cube.DoFilterDlg());
    const TPivotFieldValues kinds = cube.Cube().Field(0)->Values();
    EXPECT_TRUE(kinds.Item(0)->Visible());
    EXPECT_FALSE(kinds.Item(1)->Visible());
    EXPECT_FALSE(kinds.Item(2)->Visible());
    EXPECT_FALSE(cube.Cube().Field(1)->Values().Item(0)->Visible());
    // What remains is the one row a and the one column red, whose record holds 1.
    EXPECT_EQ(cube.Cube().RowCount(), 1);
    EXPECT_EQ(cube.Cube().ColCount(), 1);
    EXPECT_EQ(cube.Cube().DataValue(0, 0).ToInt(), 1);
}

// Button 2 applies the marks and keeps the dialog open, button 1 closes it. Marks changed after
// the last apply are lost, but what was applied stays.
TEST_F(Dialogs, ApplyWithoutClosingAndCancelWithoutApplying) {
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmDCubeFilterDlg*>(window);
        dialog->VT->topLevelItem(0)->child(2)->setCheckState(0, Qt::Unchecked); // c
        dialog->ButtonsPanel->ButtonControl(2)->click();                        // "Применить"
        EXPECT_TRUE(dialog->isVisible());
        dialog->VT->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked); // a, never applied
        dialog->ButtonsPanel->ButtonControl(1)->click();
    });
    // The result tells how the dialog was closed, not whether the filter changed: it is false
    // although c is now hidden.
    EXPECT_FALSE(cube.DoFilterDlg());
    const TPivotFieldValues kinds = cube.Cube().Field(0)->Values();
    EXPECT_TRUE(kinds.Item(0)->Visible());
    EXPECT_FALSE(kinds.Item(2)->Visible());
    EXPECT_EQ(cube.Cube().RowCount(), 2);
}

TEST_F(Dialogs, TreeCommands) {
    TfrmDCubeFilterDlg dialog;
    dialog.Fill(cube);
    // The commands in order: check everything, clear everything, expand, collapse. The checks
    // below go by position.
    ASSERT_EQ(dialog.pmnTree->actions().size(), 4);
    EXPECT_EQ(dialog.pmnTree->actions()[1]->text(), S("Очистить отметки"));
    dialog.pmnTree->actions()[1]->trigger();
    EXPECT_EQ(dialog.VT->topLevelItem(0)->child(0)->checkState(0), Qt::Unchecked);
    dialog.pmnTree->actions()[0]->trigger();
    EXPECT_EQ(dialog.VT->topLevelItem(1)->child(1)->checkState(0), Qt::Checked);
    dialog.pmnTree->actions()[2]->trigger();
    EXPECT_TRUE(dialog.VT->topLevelItem(0)->isExpanded());
    dialog.pmnTree->actions()[3]->trigger();
    EXPECT_FALSE(dialog.VT->topLevelItem(0)->isExpanded());
}

TEST(QzColorBox, GeometryHitsAndPicks) {
    TQzColorBox box;
    // Eight columns of 18 make the width of 144. Five rows of eight are entries 0 to 39, and two
    // more rows after the gap are 40 to 55.
    EXPECT_EQ(box.size(), QSize(144, 136));
    box.show();
    // Columns 18 wide, rows (136 - 7) div 7 = 18 high; the second block starts 10 lower.
    EXPECT_EQ(box.HitTest(0, 0), 0);
    EXPECT_EQ(box.HitTest(143, 0), 7);
    // Column 20 div 18 = 1 and row 19 div 18 = 1 give 1 * 8 + 1 = 9.
    EXPECT_EQ(box.HitTest(20, 19), 9);
    EXPECT_EQ(box.HitTest(0, 5 * 18 + 3), -2); // the gap between the blocks
    EXPECT_EQ(box.HitTest(0, 5 * 18 + 10), 40);
    // The second row of the lower block, last column: 40 + 8 + 7 = 55.
    EXPECT_EQ(box.HitTest(143, 5 * 18 + 10 + 18), 55);
    EXPECT_EQ(box.HitTest(0, 5 * 18 + 10 + 36), -2);
    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(20, 19));
    EXPECT_EQ(box.Colors().Index(), 9);
    EXPECT_EQ(changes, 1);

    // The automatic choice gets a band above the swatches. The box grows by its height and the
    // swatches move down by as much.
    box.SetAutoText(S("Нет цвета"));
    const int band = box.fontMetrics().height() + 16;
    EXPECT_EQ(box.height(), 136 + band);
    // -1 is the automatic entry, a real choice that a click can select; -2 means that nothing was
    // hit.
    EXPECT_EQ(box.HitTest(10, 3), -1);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 3));
    EXPECT_EQ(box.Colors().Index(), -1);
    EXPECT_EQ(box.HitTest(0, band), 0);
}

TEST(QzColorBox, TheColourDialogChangesOneEntry) {
    TQzColorBox box;
    // Gives the box a palette of its own, so the change below stays out of the one shared by other
    // boxes.
    box.Colors().SetGlobal(false);
    box.SetDialog(cbdDblClick);
    box.show();
    // Takes the place of the modal colour dialog; returning true stands for OK, with the picked
    // colour left in the reference.
    TQzProColorBox::ColorDialogHook = [](QWidget*, QColor& color) {
        color = QColor(1, 2, 3);
        return true;
    };
    QTest::mouseDClick(&box, Qt::LeftButton, {}, QPoint(20, 19));
    // The hook is static and outlives the box, so it is cleared before another test can run into
    // it.
    TQzProColorBox::ColorDialogHook = nullptr;
    // TColor keeps red in the lowest byte, so red 1, green 2, blue 3 read as 0x030201.
    EXPECT_EQ(box.Colors().GetColors(9), TColor(0x030201));
    EXPECT_EQ(TQzColors().GetColors(9), TQzColors::DefaultColors()[9]); // the global palette kept
}

} // namespace
