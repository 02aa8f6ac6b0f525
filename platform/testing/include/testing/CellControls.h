#pragma once
// Controls that a grid shows inside its cells (a list to choose from, a field to type into, as
// the rows of a condition editor have them), found by the row and the caption of the column as
// the user finds them, and used as the user uses them: a list is opened with a click and its item
// clicked, a field is typed into.

#include <QString>

class QAbstractItemView;
class QWidget;

namespace journey {

// The control the view shows in the cell of `row` in the column `caption`; fails with the
// column's captions, or when the cell shows no control.
QWidget* CellControl(QAbstractItemView* view, int row, const QString& caption);
// Opens the list of that cell with a click and clicks its item `item`; fails with the list's items
// when it has none such, and when the list is disabled.
void PickInCellList(QAbstractItemView* view, int row, const QString& caption, const QString& item);
// Types `text` into the field of that cell, replacing what it held, and leaves it with Tab.
void TypeIntoCellField(QAbstractItemView* view, int row, const QString& caption, const QString& text);

} // namespace journey
