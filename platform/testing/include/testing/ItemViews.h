#pragma once
// Grids, lists and trees read as the user reads them: the captions of the columns that show, in
// the order they show, and the text a cell shows (the delegate's display text, so a looked-up
// name, not the key it stands for). Rows are picked by a cell's text and clicked as the mouse
// clicks them.

#include <QModelIndex>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace journey {

// The visible item views of `window` that show columns (grids, tree grids), in reading order:
// top to bottom, then left to right. `index` picks one; fails when there are fewer.
QAbstractItemView* FindGrid(QWidget* window, int index = 0);
// The first visible item view of `window` (reading order) whose columns include all of
// `captions`.
QAbstractItemView* FindGridWithColumns(QWidget* window, const QStringList& captions);
// Every visible item view of `window` (grids, lists, trees), in reading order.
QList<QAbstractItemView*> VisibleViews(QWidget* window);

// The captions of the columns that show, left to right.
QStringList ColumnCaptions(QAbstractItemView* view);
// Whether the view shows a row of column captions (a grid's header the user sees).
bool ShowsCaptions(QAbstractItemView* view);
// The captions of the columns that show which their header does not show whole: wider than the
// room the section leaves them (cut at the right), or wrapped to more lines than it has (cut
// below); each as "«caption» (нужно W×H, места W×H пикс.)". The room is the header's own
// answer where it gives one (a Q_INVOKABLE QRect CaptionTextRect(int logical)), else the
// style's: the section less its margins and its sort arrow.
QStringList CutCaptions(QAbstractItemView* view);
// Rows of the view (top-level rows of a tree).
int RowCount(QAbstractItemView* view);
// The text the cell of `row` in the column `caption` shows.
QString CellText(QAbstractItemView* view, int row, const QString& caption);
// The texts of a column, top to bottom.
QStringList ColumnTexts(QAbstractItemView* view, const QString& caption);
// Each row as its cells' texts joined with " | ", for failure messages.
QStringList RowTexts(QAbstractItemView* view);
// The first row whose cell in `caption` shows `text`; -1 when none.
int RowWhere(QAbstractItemView* view, const QString& caption, const QString& text);
// Clicks that row's cell (fails with the column's texts when no row shows `text`); its row.
int SelectRow(QAbstractItemView* view, const QString& caption, const QString& text);
// The current row of the view, -1 without one.
int CurrentRow(QAbstractItemView* view);

// Types `text` into the cell of `row` in the column `caption` as the user does: clicks the cell,
// opens its editor (Enter, else F2), replaces what it held and ends with Enter. Fails when the cell opens
// no editor (a read-only column) with what it shows.
void TypeIntoCell(QAbstractItemView* view, int row, const QString& caption, const QString& text);
// Opens the editor of that cell as the user does (a click, Enter, else F2) and leaves it open with
// the focus, for keys typed into it (TypeKeys, PressKeys); the editor. Fails as TypeIntoCell does.
QWidget* OpenCellEditor(QAbstractItemView* view, int row, const QString& caption);
// Types `text` into that cell as TypeIntoCell does where the cell must refuse it: the box its
// Enter raises is answered with `button` and its text returned; fails when the editor took
// the value and closed. The editor stays open with the text, as the user sees it.
QString TypeRefusedIntoCell(QAbstractItemView* view, int row, const QString& caption, const QString& text,
                            const QString& button = QStringLiteral("OK"));
// The same for the row of `item` (a tree's, an inspector's property) in the column `caption`.
void TypeIntoItem(QAbstractItemView* view, const QModelIndex& item, const QString& caption,
                  const QString& text);
// Opens the cell's editor, picks `choice` in its list, and ends with Enter; fails with the
// list's items when it has none such.
void PickInItem(QAbstractItemView* view, const QModelIndex& item, const QString& caption,
                const QString& choice);
// The item of a tree (or list) at the path of display texts of its first column, the parents
// expanded on the way ("Справочники/Товары"); fails with the texts of the level where it stopped.
QModelIndex FindItem(QAbstractItemView* view, const QStringList& path);
// Chooses `path` in the context menu of an item (see ChooseInContextMenu), the item selected
// first as the right button selects it.
void ChooseInItemMenu(QAbstractItemView* view, const QModelIndex& index, const QString& path);
// Clicks, double-clicks an item (scrolled into view first) as the mouse does.
void Click(QAbstractItemView* view, const QModelIndex& index);
void DoubleClick(QAbstractItemView* view, const QModelIndex& index);

} // namespace journey
