#pragma once
// A block of tab-separated text pasted into a grid is all or nothing. Every cell of the block is
// first tried against its column (it must exist, be editable and take the text); a refused cell
// stops the paste before anything is written, with one message that names the block's row and
// the grid's column. The rows are then written and posted; should the dataset still refuse a
// row, the rows written before it are put back. A paste that went in is one change: the edit
// command "Отменить" on the same grid puts back every cell it wrote, while those cells still
// hold what was pasted.
//
// The new record (Записи → Новая) takes a paste where it stands: one row of the block goes into
// its cells, and it stays new for the user to finish and save; a longer block is refused. While
// a new record stands among the rows, a paste into other rows is refused (posting or dropping it
// would move them), and so is every paste while the table's changes are being saved.

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class QAbstractItemView;
class QModelIndex;

inline const QString PasteRefusedTitle = QStringLiteral("Вставка отменена, в таблице ничего не изменено.");

// The columns of a view in the order it shows them, hidden ones left out: a copy and a paste walk
// the same ones.
std::vector<int> ShownColumns(const QAbstractItemView& view, int columnCount);

// The text as rows of cells: a line per row (a line break after the last one ends it), cells
// separated by tabs.
QList<QStringList> PastedRows(const QString& text);

// Writes `rows` into the view's cells from `start` on, in the order the view shows its rows and
// columns (hidden ones left out); false, after one error message, when the paste was refused.
bool PasteRows(QAbstractItemView& view, const QModelIndex& start, const QList<QStringList>& rows);

// Whether the last paste into the view can still be undone, and undoing it.
bool CanUndoPaste(const QAbstractItemView& view);
void UndoPaste(QAbstractItemView& view);
