/*
 * Runs undo, cut, copy, paste and select all on whichever widget of the owner's window was last
 * focused. FocusChanged picks the target and listens to its signals; each signal, and each
 * clipboard change, leads to UpdateState, which enables the actions through CanExecuteEdit. A
 * triggered action goes to ExecuteEdit, which asks CanExecuteEdit again and then calls the
 * editor's own method or, for item views, the copy code here and the paste code of GridPaste.
 * CanExecuteEdit and ExecuteEdit branch over the same widget classes and must be extended
 * together.
 */
#include "EditActions.h"

#include "GridPaste.h"

#include <coreui/ActnList.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <set>

namespace {

struct TEditActionDefinition {
    const char* component;
    const char* caption;
    QKeyCombination shortCut;
};

// The order is binding: the constructor turns the index of an entry into its TEditCommand, so
// moving a row here without the enum would give a caption and shortcut to another command.
constexpr std::array<TEditActionDefinition, EditCommandCount> cEditActions = {{
    {"Action_Undo", "Отменить", QKeyCombination(Qt::ControlModifier, Qt::Key_Z)},
    {"Action_Cut", "Вырезать", QKeyCombination(Qt::ControlModifier, Qt::Key_X)},
    {"Action_Copy", "Копировать", QKeyCombination(Qt::ControlModifier, Qt::Key_C)},
    {"Action_Paste", "Вставить", QKeyCombination(Qt::ControlModifier, Qt::Key_V)},
    {"Action_SelectAll", "Выделить все", QKeyCombination(Qt::ControlModifier, Qt::Key_A)},
}};

bool ClipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The mime data can be null, and an empty text counts as nothing to paste.
    return data && data->hasText() && !data->text().isEmpty();
}

// The editor that a focused composite widget types into.
QWidget* EditorOf(QWidget* focus) {
    // A combo box that is not editable has no line edit and is returned as it is; CanExecuteEdit
    // then refuses each command for it.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit()) return combo->lineEdit();
    // The line edit is searched for among the children because QAbstractSpinBox keeps its
    // lineEdit() accessor protected.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        if (auto* edit = spin->findChild<QLineEdit*>()) return edit;
    return focus;
}

bool CanLineEdit(const QLineEdit& edit, TEditCommand command) {
    const bool writable = !edit.isReadOnly();
    // Text shown as password dots or not at all must not reach the clipboard, so Cut and Copy
    // demand the normal echo mode; Paste and SelectAll still work.
    const bool shownText = edit.echoMode() == QLineEdit::Normal;
    switch (command) {
    case TEditCommand::Undo:
        return writable && edit.isUndoAvailable();
    case TEditCommand::Cut:
        return writable && shownText && edit.hasSelectedText();
    case TEditCommand::Copy:
        return shownText && edit.hasSelectedText();
    case TEditCommand::Paste:
        return writable && ClipboardHasText();
    case TEditCommand::SelectAll:
        return !edit.text().isEmpty();
    }
    return false;
}

// A template because QTextEdit and QPlainTextEdit offer the same method names without a common
// base class that declares them.
template <class TEdit> bool CanTextEdit(const TEdit& edit, TEditCommand command) {
    const bool writable = !edit.isReadOnly();
    switch (command) {
    case TEditCommand::Undo:
        return writable && edit.isUndoRedoEnabled() && edit.document()->isUndoAvailable();
    case TEditCommand::Cut:
        return writable && edit.textCursor().hasSelection();
    case TEditCommand::Copy:
        return edit.textCursor().hasSelection();
    case TEditCommand::Paste:
        return writable && edit.canPaste();
    case TEditCommand::SelectAll:
        return !edit.document()->isEmpty();
    }
    return false;
}

// Also serves QLineEdit, which has these five methods too. It checks nothing itself: ExecuteEdit
// has already asked CanExecuteEdit.
template <class TEdit> void RunTextEdit(TEdit& edit, TEditCommand command) {
    switch (command) {
    case TEditCommand::Undo:
        edit.undo();
        break;
    case TEditCommand::Cut:
        edit.cut();
        break;
    case TEditCommand::Copy:
        edit.copy();
        break;
    case TEditCommand::Paste:
        edit.paste();
        break;
    case TEditCommand::SelectAll:
        edit.selectAll();
        break;
    }
}

// Tables and trees can hide single rows while their cells stay selected; for other views each row
// counts as shown.
bool RowShown(const QAbstractItemView& view, const QModelIndex& index) {
    if (const auto* table = qobject_cast<const QTableView*>(&view)) return !table->isRowHidden(index.row());
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        return !tree->isRowHidden(index.row(), index.parent());
    return true;
}

// A cell of the clipboard's text stays one cell.
QString CellText(const QModelIndex& index) {
    QString text = index.data(Qt::DisplayRole).toString();
    // Tabs and line breaks separate cells and rows in the copied text, so inside a cell they
    // become blanks. Each character is replaced singly: a "\r\n" turns into two blanks.
    text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

// Where a paste begins: the top left selected cell, else the current one.
QModelIndex PasteStart(const QAbstractItemView& view) {
    // The current cell opens the comparison and gives way to a selected cell in a higher row, or
    // further left in the same row. With (3,2) current and (3,1) and (4,0) selected, the start is
    // (3,1), because the row is compared before the column.
    QModelIndex start = view.currentIndex();
    if (const QItemSelectionModel* selection = view.selectionModel()) {
        const QModelIndexList selected = selection->selectedIndexes();
        for (const QModelIndex& index : selected)
            if (!start.isValid() || index.row() < start.row() ||
                (index.row() == start.row() && index.column() < start.column()))
                start = index;
    }
    return start;
}

bool CanItemView(const QAbstractItemView& view, TEditCommand command) {
    const QAbstractItemModel* model = view.model();
    if (!model) return false;
    switch (command) {
    case TEditCommand::Undo:
        return CanUndoPaste(view);
    case TEditCommand::Cut:
        // Cells are never cut, which is why ExecuteEdit has no branch for it.
        return false;
    case TEditCommand::Copy:
        // The current cell alone is enough, matching SelectedCellsText, which falls back to it
        // when nothing is selected.
        return view.currentIndex().isValid() ||
               (view.selectionModel() && view.selectionModel()->hasSelection());
    case TEditCommand::Paste: {
        // Only the cell where the paste would begin is tested for being editable; the cells after
        // it are left to PasteRows. A view without edit triggers is treated as read-only even if
        // its model allows editing.
        const QModelIndex start = PasteStart(view);
        return start.isValid() && (model->flags(start) & Qt::ItemIsEditable) &&
               view.editTriggers() != QAbstractItemView::NoEditTriggers && ClipboardHasText();
    }
    case TEditCommand::SelectAll: {
        // Selecting everything makes sense only where several items can be selected at once, so
        // the single and no-selection modes are refused.
        const auto mode = view.selectionMode();
        return model->rowCount(view.rootIndex()) > 0 &&
               (mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection ||
                mode == QAbstractItemView::ContiguousSelection);
    }
    }
    return false;
}

} // namespace

QString SelectedCellsText(const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    if (!model) return {};
    // Works on a copy of the selection, so the current cell can be added below without touching
    // the view.
    QModelIndexList cells =
        view.selectionModel() ? view.selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty() && view.currentIndex().isValid()) cells << view.currentIndex();
    if (cells.isEmpty()) return {};
    // Rows in order, each with its selected cells by column.
    std::map<int, std::map<int, QModelIndex>> rows;
    std::set<int> selectedColumns;
    for (const QModelIndex& cell : cells) {
        // Hidden rows are left out, so the text holds only what the user can see.
        if (!RowShown(view, cell)) continue;
        rows[cell.row()][cell.column()] = cell;
        selectedColumns.insert(cell.column());
    }
    std::vector<int> columns;
    // The columns follow the order that ShownColumns returns, and one without any selected cell is
    // dropped for all rows.
    for (const int column : ShownColumns(view, model->columnCount(cells.first().parent())))
        if (selectedColumns.count(column)) columns.push_back(column);
    QStringList lines;
    for (const auto& [row, rowCells] : rows) {
        QStringList texts;
        for (const int column : columns) {
            // A row lacking a cell in a chosen column gets an empty text, which keeps the columns
            // aligned. With (0,0), (0,2) and (1,2) selected, the columns are 0 and 2; row 0 gives
            // two texts with a tab between, row 1 an empty text, a tab and its cell.
            const auto found = rowCells.find(column);
            texts << (found == rowCells.end() ? QString() : CellText(found->second));
        }
        lines << texts.join(u'\t');
    }
    return lines.join(u'\n');
}

bool CanExecuteEdit(QWidget* focus, TEditCommand command) {
    // Resolved here as well, so callers may pass a composite widget or its inner editor. A null
    // focus comes back as null and disables everything.
    QWidget* editor = EditorOf(focus);
    if (!editor) return false;
    if (const auto* edit = qobject_cast<QLineEdit*>(editor)) return CanLineEdit(*edit, command);
    if (const auto* edit = qobject_cast<QTextEdit*>(editor)) return CanTextEdit(*edit, command);
    if (const auto* edit = qobject_cast<QPlainTextEdit*>(editor)) return CanTextEdit(*edit, command);
    if (const auto* view = qobject_cast<QAbstractItemView*>(editor)) return CanItemView(*view, command);
    return false;
}

void ExecuteEdit(QWidget* focus, TEditCommand command) {
    // The enabled state of an action can lag behind, since a change such as setReadOnly sends none
    // of the watched signals; the question is therefore asked again at the moment of running.
    if (!CanExecuteEdit(focus, command)) return;
    QWidget* editor = EditorOf(focus);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        RunTextEdit(*edit, command);
    } else if (auto* edit = qobject_cast<QTextEdit*>(editor)) {
        RunTextEdit(*edit, command);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        RunTextEdit(*edit, command);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(editor)) {
        if (command == TEditCommand::Copy) QGuiApplication::clipboard()->setText(SelectedCellsText(*view));
        if (command == TEditCommand::Paste)
            PasteRows(*view, PasteStart(*view), PastedRows(QGuiApplication::clipboard()->text()));
        if (command == TEditCommand::Undo) UndoPaste(*view);
        if (command == TEditCommand::SelectAll) view->selectAll();
    }
}

// Both this object and the actions are children of the owner widget, which deletes them.
TStandardEditActions::TStandardEditActions(QWidget* owner, TActionList* list) : QObject(owner) {
    for (int i = 0; i < EditCommandCount; ++i) {
        const TEditActionDefinition& definition = cEditActions[size_t(i)];
        auto* action = new TCustomAction(owner);
        action->setObjectName(QString::fromLatin1(definition.component));
        action->setText(QString::fromUtf8(definition.caption));
        action->setShortcut(QKeySequence(definition.shortCut));
        action->SetCategory(EditCategory);
        action->SetActionList(list);
        const auto command = TEditCommand(i);
        // Acts on the remembered m_target and not on the current focus, which may be in a menu at
        // this moment. The state is refreshed afterwards because the command may have changed what
        // can be undone or copied.
        action->OnExecute = [this, command](QObject*) {
            ExecuteEdit(m_target, command);
            UpdateState();
        };
        m_actions[size_t(i)] = action;
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    // Another program can fill or empty the clipboard while the focus stays put, and Paste has to
    // follow.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TStandardEditActions::UpdateState);
    // A widget may have the focus before this object exists, and no focusChanged will come for it.
    FocusChanged(QApplication::focusWidget());
}

void TStandardEditActions::FocusChanged(QWidget* now) {
    // The menus take the focus while the user picks a command: the widget to act on stays.
    if (qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now)) return;
    auto* owner = qobject_cast<QWidget*>(parent());
    // A widget in another window, or no widget at all, clears the target and so disables the
    // actions. The target is the inner editor, because the signals connected below are those of
    // the line edit, not of the combo or spin box around it.
    QWidget* target = now && owner && now->window() == owner->window() ? EditorOf(now) : nullptr;
    // The old target's connections go first; otherwise it would keep triggering updates, and each
    // return to it would add another set.
    for (const QMetaObject::Connection& connection : std::as_const(m_targetSignals))
        disconnect(connection);
    m_targetSignals.clear();
    m_target = target;
    const auto update = [this] { UpdateState(); };
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        m_targetSignals << connect(edit, &QLineEdit::textChanged, this, update)
                        << connect(edit, &QLineEdit::selectionChanged, this, update);
    } else if (auto* edit = qobject_cast<QTextEdit*>(target)) {
        m_targetSignals << connect(edit, &QTextEdit::textChanged, this, update)
                        << connect(edit, &QTextEdit::selectionChanged, this, update)
                        << connect(edit, &QTextEdit::undoAvailable, this, update);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(target)) {
        m_targetSignals << connect(edit, &QPlainTextEdit::textChanged, this, update)
                        << connect(edit, &QPlainTextEdit::selectionChanged, this, update)
                        << connect(edit, &QPlainTextEdit::undoAvailable, this, update);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(target)) {
        // A view may have no model yet, so the selection model and the model are each checked
        // before connecting.
        if (QItemSelectionModel* selection = view->selectionModel())
            m_targetSignals << connect(selection, &QItemSelectionModel::selectionChanged, this, update)
                            << connect(selection, &QItemSelectionModel::currentChanged, this, update);
        if (QAbstractItemModel* model = view->model())
            m_targetSignals << connect(model, &QAbstractItemModel::rowsInserted, this, update)
                            << connect(model, &QAbstractItemModel::rowsRemoved, this, update)
                            << connect(model, &QAbstractItemModel::modelReset, this, update);
    }
    // When the target dies with the focus on it, this run with null drops the remaining
    // connections and disables the actions.
    if (target)
        m_targetSignals << connect(target, &QObject::destroyed, this, [this] { FocusChanged(nullptr); });
    UpdateState();
}

void TStandardEditActions::UpdateState() {
    // The one place that enables or disables the actions; it relies on CanExecuteEdit accepting a
    // null target.
    for (int i = 0; i < EditCommandCount; ++i)
        m_actions[size_t(i)]->setEnabled(CanExecuteEdit(m_target, TEditCommand(i)));
}
