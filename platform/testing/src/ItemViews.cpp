/*
 * Reads and edits tables, trees and lists through what their views show: columns are found by
 * header caption, cell texts come from the delegate, and input is mostly mouse clicks and key
 * presses. Finding a grid, a tree item or a row to select is retried through Awaited, while plain
 * readers such as CellText answer from the state of the moment. Editing a value follows one path:
 * OpenEditorOf opens the editor, the caller's function fills it, and EditCell sends Enter and
 * checks that the editor closed or, for a refused value, stayed open. Rows count from zero under
 * the view's root index, and from one in messages.
 */
#include "testing/ItemViews.h"

#include "testing/ModalWindows.h"
#include "testing/UserScreen.h"
#include "testing/UserSteps.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <functional>

namespace journey {

namespace {

// Null for a view that is neither a table nor a tree, such as a list. Callers must handle that:
// ShownColumns then answers column 0 alone, and FindGridNow leaves the view out.
QHeaderView* ColumnsHeader(const QAbstractItemView* view) {
    if (const auto* table = qobject_cast<const QTableView*>(view)) return table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) return tree->header();
    return nullptr;
}

// The model columns that show, left to right.
QList<int> ShownColumns(const QAbstractItemView* view) {
    QList<int> columns;
    const QAbstractItemModel* model = view->model();
    if (!model) return columns;
    const QHeaderView* header = ColumnsHeader(view);
    if (!header) return {0};
    // Goes by position on the screen, so moved columns come out as the user sees them: with column
    // 2 of three dragged to the front, the result is 2, 0, 1. The numbers stay logical ones, which
    // the model understands.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // A section squeezed to zero width counts as hidden, since the user cannot read it.
        if (logical >= 0 && !header->isSectionHidden(logical) && header->sectionSize(logical) > 0)
            columns << logical;
    }
    return columns;
}

// Needs a view with a model. The callers here get their columns from ShownColumns, which is empty
// without one, so they do not reach this call then.
QString Caption(const QAbstractItemView* view, int column) {
    return Plain(view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
}

// When two shown columns carry the same caption, the leftmost wins. Fail does not return, hence no
// value after the loop.
int ColumnOf(QAbstractItemView* view, const QString& caption) {
    for (int column : ShownColumns(view))
        if (Caption(view, column) == caption) return column;
    Fail(QStringLiteral("Нет колонки «%1». Колонки: %2")
             .arg(caption, ColumnCaptions(view).join(QStringLiteral(", "))),
         OwnerWindow(view));
}

// What the cell shows: the delegate's text for its value (its format, its looked-up name).
QString Shown(QAbstractItemView* view, const QModelIndex& index) {
    const QVariant value = index.data(Qt::DisplayRole);
    if (auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index)))
        return delegate->displayText(value, view->locale());
    // Reached when the delegate is not a QStyledItemDelegate and so has no displayText to ask.
    return value.toString();
}

// Orders by the top edge first and the left edge only on a tie: a view at (300, 40) comes before
// one at (10, 41). Both positions are taken in window coordinates, because the views may have
// different parents.
bool ReadingOrder(const QWidget* a, const QWidget* b) {
    const QPoint pa = a->mapTo(a->window(), QPoint(0, 0));
    const QPoint pb = b->mapTo(b->window(), QPoint(0, 0));
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
}

// Scrolling moves the cells, so pending events run before the caller measures where the cell lies;
// a position taken earlier could point at another row.
void EnsureShown(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    QCoreApplication::processEvents();
}

} // namespace

QList<QAbstractItemView*> VisibleViews(QWidget* window) {
    QList<QAbstractItemView*> views;
    // A QHeaderView is itself a QAbstractItemView, so without the last condition each table's
    // headers would be listed as views of their own. isVisibleTo tells whether the view shows
    // whenever the window does, so the window itself need not be on the screen yet.
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
        if (view->isVisibleTo(window) && view->width() > 0 && view->height() > 0 && view->model() &&
            !qobject_cast<QHeaderView*>(view))
            views << view;
    std::stable_sort(views.begin(), views.end(), ReadingOrder);
    return views;
}

// Counts only views whose column header is not hidden, in reading order. In a window with a list,
// then a table, then a tree with its header, index 0 is the table and index 1 the tree.
static QAbstractItemView* FindGridNow(QWidget* window, int index) {
    QList<QAbstractItemView*> grids;
    for (QAbstractItemView* view : VisibleViews(window)) {
        const QHeaderView* header = ColumnsHeader(view);
        if (header && !header->isHidden()) grids << view;
    }
    if (index < grids.size()) return grids[index];
    Fail(QStringLiteral("Нет таблицы №%1 (таблиц: %2)").arg(index + 1).arg(grids.size()), window);
}

static QAbstractItemView* FindGridWithColumnsNow(QWidget* window, const QStringList& captions) {
    QStringList seen;
    for (QAbstractItemView* view : VisibleViews(window)) {
        const QStringList shown = ColumnCaptions(view);
        // The captions asked for may be a part of those shown, in any order; the first view in
        // reading order that has them all is taken. An empty list matches the first view.
        if (std::all_of(captions.begin(), captions.end(),
                        [&](const QString& c) { return shown.contains(c); }))
            return view;
        seen << QStringLiteral("[%1]").arg(shown.join(QStringLiteral(", ")));
    }
    Fail(QStringLiteral("Нет таблицы с колонками «%1». Таблицы: %2")
             .arg(captions.join(QStringLiteral(", ")), seen.join(u' ')),
         window);
}

QStringList ColumnCaptions(QAbstractItemView* view) {
    QStringList captions;
    for (int column : ShownColumns(view))
        captions << Caption(view, column);
    return captions;
}

// Asks about the header relative to its view, so the answer does not depend on whether the window
// is showing.
bool ShowsCaptions(QAbstractItemView* view) {
    const QHeaderView* header = ColumnsHeader(view);
    return header && header->isVisibleTo(view) && header->height() > 0;
}

// Compares, column by column, the size a caption needs with the room the header leaves for it.
// Empty captions are skipped, and a view that shows no header gives an empty list.
QStringList CutCaptions(QAbstractItemView* view) {
    QStringList cut;
    QHeaderView* header = ColumnsHeader(view);
    if (!header || !ShowsCaptions(view)) return cut;
    const QFontMetrics metrics(header->font());
    // Looks the method up by its signature at run time, so a header class can offer its own text
    // area without this code knowing the class. It must be visible to Qt's meta-object system, as
    // a slot or an invokable method is.
    const bool ownRoom = header->metaObject()->indexOfMethod("CaptionTextRect(int)") >= 0;
    for (int column : ShownColumns(view)) {
        const QString caption = view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (caption.isEmpty()) continue;
        QRect room;
        QSize needs;
        if (ownRoom) {
            // The header lays its captions out itself, words wrapped.
            QMetaObject::invokeMethod(header, "CaptionTextRect", Qt::DirectConnection,
                                      Q_RETURN_ARG(QRect, room), Q_ARG(int, column));
            // Wraps the text at the width the header gives it, at least one pixel. The height
            // limit of 1 << 20 (1048576) is large enough not to matter, so a caption that is too
            // long shows up as extra height.
            needs = metrics
                        .boundingRect(QRect(0, 0, std::max(room.width(), 1), 1 << 20),
                                      int(header->defaultAlignment()) | Qt::TextWordWrap, caption)
                        .size();
        } else {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.rect = QRect(0, 0, header->sectionSize(column), header->height());
            option.section = column;
            option.text = caption;
            // The style takes the sort arrow's place out of the label area, so the arrow has to be
            // set in the option: a caption may fit an unsorted column and be cut in the sorted
            // one.
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
                option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                           ? QStyleOptionHeader::SortDown
                                           : QStyleOptionHeader::SortUp;
            room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            // Without wrapping, only line breaks in the caption split it. A caption of two lines,
            // 40 and 65 pixels wide, needs a width of 65 and twice the font's height.
            const QStringList lines = caption.split(u'\n');
            int widest = 0;
            for (const QString& line : lines)
                widest = std::max(widest, metrics.horizontalAdvance(line));
            needs = QSize(widest, int(lines.size()) * metrics.height());
        }
        // Either direction is enough: 90×16 needed in a room of 72×20 is reported for its width
        // alone. A room with a negative size is printed as 0.
        if (needs.width() > room.width() || needs.height() > room.height())
            cut << QStringLiteral("«%1» (нужно %2×%3, места %4×%5 пикс.)")
                       .arg(Plain(caption))
                       .arg(needs.width())
                       .arg(needs.height())
                       .arg(std::max(room.width(), 0))
                       .arg(std::max(room.height(), 0));
    }
    return cut;
}

// Zero without a model, so the range checks built on this reject any row before the model is
// touched. Counting under the root index keeps a view opened on one branch of a model to that
// branch.
int RowCount(QAbstractItemView* view) {
    return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

// The column is resolved first, so with both the column and the row missing the failure names the
// column. The text is returned as the delegate gives it, not passed through Plain.
QString CellText(QAbstractItemView* view, int row, const QString& caption) {
    const int column = ColumnOf(view, caption);
    if (row < 0 || row >= RowCount(view))
        Fail(QStringLiteral("Нет строки %1 (строк: %2)").arg(row + 1).arg(RowCount(view)), OwnerWindow(view));
    return Shown(view, view->model()->index(row, column, view->rootIndex()));
}

// Gives one text for each model row, skipping none, so a position in the list is also a row
// number; RowWhere relies on this.
QStringList ColumnTexts(QAbstractItemView* view, const QString& caption) {
    const int column = ColumnOf(view, caption);
    QStringList texts;
    for (int row = 0; row < RowCount(view); ++row)
        texts << Shown(view, view->model()->index(row, column, view->rootIndex()));
    return texts;
}

QStringList RowTexts(QAbstractItemView* view) {
    QStringList rows;
    const QList<int> columns = ShownColumns(view);
    for (int row = 0; row < RowCount(view); ++row) {
        QStringList cells;
        for (int column : columns)
            cells << Shown(view, view->model()->index(row, column, view->rootIndex()));
        // A row of three columns reads like "Болт | 12 | шт", in the order of the columns on the
        // screen.
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Compares whole texts exactly and takes the first of several equal ones. A missing text gives -1,
// but a missing column fails the step.
int RowWhere(QAbstractItemView* view, const QString& caption, const QString& text) {
    const QStringList texts = ColumnTexts(view, caption);
    return int(texts.indexOf(text));
}

int SelectRow(QAbstractItemView* view, const QString& caption, const QString& text) {
    // Rows come from the server after the window shows.
    const int row = Awaited([&] {
        // The search must fail by throwing, since Awaited retries on TStepFailed and would accept
        // -1 as an answer. A column that is not there yet is retried in the same way, through
        // ColumnOf.
        const int found = RowWhere(view, caption, text);
        if (found < 0)
            Fail(QStringLiteral("Нет строки с «%1» в колонке «%2». В ней: %3")
                     .arg(text, caption, ColumnTexts(view, caption).join(QStringLiteral(", "))),
                 OwnerWindow(view));
        return found;
    });
    Click(view, view->model()->index(row, ColumnOf(view, caption), view->rootIndex()));
    return row;
}

// The number is the place among the item's siblings, so in a tree the first child of any branch
// gives 0. Without a current cell the answer is -1.
int CurrentRow(QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

namespace {

// Opens the editor of the cell `index` as the user does (a click, then Enter, else F2) and
// gives it the focus; fails when none opens.
QWidget* OpenEditorOf(QAbstractItemView* view, const QModelIndex& index, const QString& what) {
    // A click on the current cell would start the view's delayed editing on top of the keys.
    if (view->currentIndex() != index) Click(view, index);
    // Keys go to the active window only.
    if (QApplication::activeWindow() != view->window() && !QApplication::activeModalWidget()) {
        // Not done while a modal window is up. The wait lasts a second at most, and the step goes
        // on whatever its outcome.
        view->window()->activateWindow();
        WaitUntil([view] { return QApplication::activeWindow() == view->window(); }, 1000);
    }
    view->setFocus(Qt::MouseFocusReason);
    // The editor the delegate opened over the cell.
    const auto openEditor = [view]() -> QWidget* {
        // The focused widget is preferred, even one deep inside an editor made of several
        // controls. Only when the focus is outside the viewport is a visible direct child of it
        // taken.
        QWidget* editor = QApplication::focusWidget();
        if (editor && view->viewport()->isAncestorOf(editor)) return editor;
        for (QWidget* child : view->viewport()->findChildren<QWidget*>())
            if (child->isVisible() && child->parentWidget() == view->viewport()) return child;
        return nullptr;
    };
    // Enter opens a cell's editor in the system's grids, F2 in plain Qt views (where the window
    // may also bind F2 to a command of its own).
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
    QWidget* editor = openEditor();
    // F2 is sent only when Enter opened nothing, so a grid that is already editing does not get a
    // second key.
    if (!editor) {
        QTest::keyClick(view, Qt::Key_F2);
        QCoreApplication::processEvents();
        editor = openEditor();
    }
    if (!editor || editor == view || !view->isAncestorOf(editor))
        Fail(QStringLiteral("%1 не открывает редактор (в ячейке «%2»)").arg(what, Shown(view, index)),
             OwnerWindow(view));
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}

// Opens the editor of the cell `index` (OpenEditorOf), lets `apply` act on it, and ends the
// editing with Enter. With `refused` the cell must not take the value: `refused` presses that
// Enter, and the editor must stay open.
void EditCell(QAbstractItemView* view, const QModelIndex& index, const QString& what,
              const std::function<void(QWidget*)>& apply,
              const std::function<void(const std::function<void()>&)>& refused = nullptr) {
    QWidget* editor = OpenEditorOf(view, index, what);
    apply(editor);
    // Closing the editor may delete it at any time after Enter. The QPointer turns null then, so
    // the checks below can tell a deleted editor from a hidden one without touching freed memory.
    QPointer<QWidget> open(editor);
    // Chosen after apply, which may have moved the focus inside the editor. isAncestorOf is false
    // for the widget itself, so when the editor as a whole has the focus, InputOf picks the
    // target.
    QWidget* keys = QApplication::focusWidget() && editor->isAncestorOf(QApplication::focusWidget())
                        ? QApplication::focusWidget()
                        : InputOf(editor);
    if (refused) {
        // The key press is handed over as a function, not made here, so that the caller can run it
        // inside its own handling of the message box, as TypeRefusedIntoCell does with AnswerBox.
        refused([keys] { QTest::keyClick(keys, Qt::Key_Return); });
        // Deferred deletes run first; an editor still visible after them has really stayed. It is
        // left open on return, with the refused text in it.
        Settle();
        if (open.isNull() || !open->isVisible())
            Fail(QStringLiteral("Редактор: %1 принял значение, которое должен был отклонить").arg(what),
                 OwnerWindow(view));
        return;
    }
    QTest::keyClick(keys, Qt::Key_Return);
    // The editor closes once the view took the value (its deletion is deferred).
    if (!WaitUntil([&] { return open.isNull() || !open->isVisible(); }, 2000))
        Fail(QStringLiteral("Редактор: %1 не закрылся по Enter").arg(what), OwnerWindow(view));
    Settle();
}

// The index passed in may stand in any column. The result keeps its row and parent, so this works
// at any depth of a tree.
QModelIndex CellOf(QAbstractItemView* view, const QModelIndex& row, const QString& caption) {
    const int column = ColumnOf(view, caption);
    return row.siblingAtColumn(column);
}

} // namespace

// Leaves the editor open and gives it to the caller, unlike TypeIntoCell, which ends the editing
// with Enter. The text of column 0 serves to name the row in messages.
QWidget* OpenCellEditor(QAbstractItemView* view, int row, const QString& caption) {
    if (row < 0 || row >= RowCount(view))
        Fail(QStringLiteral("Нет строки %1 (строк: %2)").arg(row + 1).arg(RowCount(view)), OwnerWindow(view));
    const QModelIndex item = view->model()->index(row, 0, view->rootIndex());
    return OpenEditorOf(
        view, CellOf(view, item, caption),
        QStringLiteral("ячейка «%1» строки «%2»").arg(caption, Plain(item.data().toString())));
}

void TypeIntoCell(QAbstractItemView* view, int row, const QString& caption, const QString& text) {
    // Checked before an index is made: for a row out of range the model would give an invalid
    // index, and the failure would no longer name the row.
    if (row < 0 || row >= RowCount(view))
        Fail(QStringLiteral("Нет строки %1 (строк: %2)").arg(row + 1).arg(RowCount(view)), OwnerWindow(view));
    TypeIntoItem(view, view->model()->index(row, 0, view->rootIndex()), caption, text);
}

void TypeIntoItem(QAbstractItemView* view, const QModelIndex& item, const QString& caption,
                  const QString& text) {
    const QModelIndex cell = CellOf(view, item, caption);
    EditCell(view, cell,
             QStringLiteral("ячейка «%1» строки «%2»").arg(caption, Plain(item.data().toString())),
             [&](QWidget* editor) { TypeKeys(editor, text); });
}

// Returns what AnswerBox gives while Enter is being pressed. The step fails if the cell takes the
// value after all; otherwise its editor is still open afterwards.
QString TypeRefusedIntoCell(QAbstractItemView* view, int row, const QString& caption, const QString& text,
                            const QString& button) {
    if (row < 0 || row >= RowCount(view))
        Fail(QStringLiteral("Нет строки %1 (строк: %2)").arg(row + 1).arg(RowCount(view)), OwnerWindow(view));
    const QModelIndex item = view->model()->index(row, 0, view->rootIndex());
    QString told;
    EditCell(
        view, CellOf(view, item, caption),
        QStringLiteral("ячейка «%1» строки «%2»").arg(caption, Plain(item.data().toString())),
        [&](QWidget* editor) { TypeKeys(editor, text); },
        [&](const std::function<void()>& enter) { told = AnswerBox(button, enter); });
    return told;
}

void PickInItem(QAbstractItemView* view, const QModelIndex& item, const QString& caption,
                const QString& choice) {
    const QModelIndex cell = CellOf(view, item, caption);
    const QString what =
        QStringLiteral("ячейка «%1» строки «%2»").arg(caption, Plain(item.data().toString()));
    EditCell(view, cell, what, [&](QWidget* editor) {
        // The editor may be a combo box or a control that contains one; InputOf reaches the inner
        // input in the second case.
        auto* combo = qobject_cast<QComboBox*>(InputOf(editor));
        if (!combo) Fail(QStringLiteral("%1 - не список").arg(what), OwnerWindow(view));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << Plain(combo->itemText(i));
            if (Plain(combo->itemText(i)) != choice) continue;
            // Setting the index from code does not emit activated or textActivated, which Qt keeps
            // for a user's choice, so both are emitted by hand; a program that listens to them
            // would otherwise miss the pick. The index is set first, so that their receivers
            // already see the new item.
            AsUserEvent([combo, i] {
                combo->setCurrentIndex(i);
                Q_EMIT combo->activated(i);
                Q_EMIT combo->textActivated(combo->itemText(i));
            });
            // Leaves only this function; EditCell then sends the Enter that commits the choice.
            return;
        }
        Fail(QStringLiteral("В списке: %1 нет «%2». Есть: %3")
                 .arg(what, choice, items.join(QStringLiteral(", "))),
             OwnerWindow(view));
    });
}

// Walks down from the view's root, one level for each step of the path, matching the texts of
// column 0. An empty path gives the root index itself.
static QModelIndex FindItemNow(QAbstractItemView* view, const QStringList& path) {
    QAbstractItemModel* model = view->model();
    QModelIndex parent = view->rootIndex();
    for (const QString& step : path) {
        // A model that loads its children on demand reports no rows, or only some, until asked.
        // Each retry by FindItem asks again, so a level that arrives in portions can fill up
        // between attempts.
        if (model->canFetchMore(parent)) model->fetchMore(parent);
        QModelIndex found;
        QStringList level;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString text = Plain(Shown(view, index));
            level << text;
            if (text == step) {
                found = index;
                break;
            }
        }
        if (!found.isValid())
            Fail(QStringLiteral("Нет «%1» в «%2». Там: %3")
                     .arg(step,
                          parent.isValid() ? Plain(parent.data().toString()) : QStringLiteral("(корень)"),
                          level.join(QStringLiteral(", "))),
                 OwnerWindow(view));
        // Opens the branches on the way so that the item can be shown and clicked: for the path A,
        // B, item A is expanded and B is left as it is.
        if (auto* tree = qobject_cast<QTreeView*>(view); tree && step != path.last()) tree->expand(found);
        parent = found;
    }
    return parent;
}

void Click(QAbstractItemView* view, const QModelIndex& index) {
    EnsureShown(view, index);
    const QRect place = view->visualRect(index);
    // A cell without a visible area, such as one in a collapsed branch, cannot be clicked. It is
    // made the current one instead, while DoubleClick fails in the same case.
    if (place.isEmpty()) {
        view->setCurrentIndex(index);
        return;
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    QCoreApplication::processEvents();
}

void ChooseInItemMenu(QAbstractItemView* view, const QModelIndex& index, const QString& path) {
    Click(view, index);
    // The position is measured after the click, because Click may have scrolled the view.
    ChooseInContextMenu(view->viewport(), view->visualRect(index).center(), path);
}

void DoubleClick(QAbstractItemView* view, const QModelIndex& index) {
    EnsureShown(view, index);
    const QRect place = view->visualRect(index);
    if (place.isEmpty())
        Fail(QStringLiteral("Строка «%1» не видна").arg(Plain(index.data().toString())), OwnerWindow(view));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    QCoreApplication::processEvents();
}

QAbstractItemView* FindGrid(QWidget* window, int index) {
    return Awaited([&] { return FindGridNow(window, index); });
}

QAbstractItemView* FindGridWithColumns(QWidget* window, const QStringList& captions) {
    return Awaited([&] { return FindGridWithColumnsNow(window, captions); });
}

// The index returned is not a persistent one: use it before the model changes, or look the item up
// again.
QModelIndex FindItem(QAbstractItemView* view, const QStringList& path) {
    return Awaited([&] { return FindItemNow(view, path); });
}

} // namespace journey
