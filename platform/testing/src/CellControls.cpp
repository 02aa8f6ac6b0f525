/*
 * Works with widgets that sit in the cells of a view, such as a combo box or an edit shown there.
 * Picking and typing both go through CellControl, which turns a row and a column caption into a
 * model index, scrolls to it and hands back the visible widget. Picking then opens the combo box
 * and clicks in its popup, while typing is left to TypeText. Rows count from zero in the
 * parameters and from one in the failure messages.
 */
#include "testing/CellControls.h"

#include "testing/ItemViews.h"
#include "testing/UserScreen.h"
#include "testing/UserSteps.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace journey {

namespace {

// The model column captioned `caption` among those that show.
int ShownColumn(QAbstractItemView* view, const QString& caption) {
    const QAbstractItemModel* model = view->model();
    const auto* table = qobject_cast<QTableView*>(view);
    for (int column = 0; model && column < model->columnCount(view->rootIndex()); ++column) {
        // For a table, a hidden column is passed over, so when a hidden and a shown column share a
        // caption the shown one is found.
        if (table && table->isColumnHidden(column)) continue;
        if (Plain(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) == caption)
            return column;
    }
    Fail(QStringLiteral("Нет колонки «%1». Колонки: %2")
             .arg(caption, ColumnCaptions(view).join(QStringLiteral(", "))),
         OwnerWindow(view));
}

} // namespace

QWidget* CellControl(QAbstractItemView* view, int row, const QString& caption) {
    const int column = ShownColumn(view, caption);
    if (row < 0 || row >= RowCount(view))
        Fail(QStringLiteral("Нет строки %1: строк %2").arg(row + 1).arg(RowCount(view)), OwnerWindow(view));
    const QModelIndex cell = view->model()->index(row, column, view->rootIndex());
    view->scrollTo(cell);
    // Null for a cell that has no widget of its own, for instance one its delegate merely paints.
    QWidget* control = view->indexWidget(cell);
    if (!control || !control->isVisible())
        Fail(QStringLiteral("В ячейке «%1» строки %2 нет поля").arg(caption).arg(row + 1), OwnerWindow(view));
    return control;
}

void PickInCellList(QAbstractItemView* view, int row, const QString& caption, const QString& item) {
    auto* list = qobject_cast<QComboBox*>(InputOf(CellControl(view, row, caption)));
    if (!list)
        Fail(QStringLiteral("В ячейке «%1» строки %2 - не список").arg(caption).arg(row + 1),
             OwnerWindow(view));
    if (!list->isEnabled())
        Fail(QStringLiteral("Список «%1» строки %2 недоступен").arg(caption).arg(row + 1), OwnerWindow(view));
    QStringList items;
    int found = -1;
    for (int i = 0; i < list->count(); ++i) {
        items << Plain(list->itemText(i));
        // The first match stays: with items A, B, B and B wanted, found is 1. The loop still runs
        // to the end, so that a failure can list the items.
        if (found < 0 && items.last() == item) found = i;
    }
    if (found < 0)
        Fail(QStringLiteral("В списке «%1» нет «%2». Есть: %3")
                 .arg(caption, item, items.join(QStringLiteral(", "))),
             OwnerWindow(view));
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->rect().center());
    QAbstractItemView* popup = list->view();
    if (!WaitUntil([popup] { return popup->isVisible(); }))
        Fail(QStringLiteral("Список «%1» не раскрылся").arg(caption), OwnerWindow(view));
    // The combo box takes its items from rows of this model under the popup's root, so the item
    // number found above serves as the row here.
    const QModelIndex choice = popup->model()->index(found, list->modelColumn(), popup->rootIndex());
    popup->scrollTo(choice);
    const QPoint place = popup->visualRect(choice).center();
    QTest::mouseMove(popup->viewport(), place);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, place);
    // The answer is left unused: the text compared next decides whether the pick took hold.
    WaitUntil([popup] { return !popup->isVisible(); });
    if (Plain(list->currentText()) != item)
        Fail(QStringLiteral("В списке «%1» выбрано «%2», а не «%3»")
                 .arg(caption, Plain(list->currentText()), item),
             OwnerWindow(view));
}

void TypeIntoCellField(QAbstractItemView* view, int row, const QString& caption, const QString& text) {
    TypeText(CellControl(view, row, caption), text);
}

} // namespace journey
