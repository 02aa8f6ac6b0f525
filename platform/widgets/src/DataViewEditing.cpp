/*
 * Ties editing in an item view to the dataset model behind it. Moves of the current cell go
 * through CurrentChanged, which commits the open editor, posts the record when its row is left,
 * and then makes the new record current in the dataset; Follow handles the opposite direction.
 * m_following keeps the two from answering each other. KeyPress turns keys into insert, delete,
 * post, cancel and opening an editor, and Hook gives the model callbacks to the delegate's open
 * editor.
 */
#include "widgets/DataViewEditing.h"

#include "widgets/CustomDataSetModel.h"
#include "widgets/DataEditorDelegate.h"
#include "widgets/DataEditors.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <algorithm>

TDataViewEditing::TDataViewEditing(QAbstractItemView* view, TDataEditorDelegate* delegate)
    : QObject(view), m_view(view), m_delegate(delegate) {
    Hook();
    connect(m_delegate, &TDataEditorDelegate::EnterPressed, this, &TDataViewEditing::EnterPressed);
    connect(m_delegate, &TDataEditorDelegate::EscapePressed, this, [this] { EscapePressed(); });
    view->installEventFilter(this);
    connect(m_delegate, &TDataEditorDelegate::EditorOpened, this, [this](TDataEditor* editor) {
        // m_dropDownAt is a request left by KeyPress for one cell; an editor opened elsewhere does
        // not use it up.
        if (!m_dropDownAt.isValid() || editor->Index() != m_dropDownAt) return;
        m_dropDownAt = QPersistentModelIndex();
        // Once the view has placed it and given it its value.
        QMetaObject::invokeMethod(editor, &TDataEditor::DropDown, Qt::QueuedConnection);
    });
}

// True for an editable cell whose editor has something to open. A button column counts only if it
// has buttons.
bool TDataViewEditing::CurrentCellDropsDown() const {
    const TCustomDataSetModel* model = Model();
    const QModelIndex current = m_view->currentIndex();
    if (!model || !current.isValid() || !(model->flags(current) & Qt::ItemIsEditable)) return false;
    switch (model->ColumnKind(current.column())) {
    case dckPickList:
    case dckLookup:
    case dckMemo:
    case dckImage:
    case dckCalculator:
        return true;
    case dckButton:
        return !model->Column(current.column()).Buttons.empty();
    default:
        return false;
    }
}

bool TDataViewEditing::eventFilter(QObject* watched, QEvent* event) {
    // Accepting ShortcutOverride makes Qt deliver the key as an ordinary key press, so it reaches
    // KeyPress even if a shortcut uses the same keys.
    if (watched == m_view && event->type() == QEvent::ShortcutOverride &&
        TDataEditor::IsPopupKey(*static_cast<QKeyEvent*>(event)) && CurrentCellDropsDown()) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TDataViewEditing::~TDataViewEditing() {
    if (m_hooked) {
        // Both callbacks capture this object, so the model must not keep them after it is gone.
        m_hooked->WritePendingEdit = nullptr;
        m_hooked->DropPendingEdit = nullptr;
    }
}

// Moves the callbacks to the view's present model and takes them off the previous one.
// CurrentChanged and KeyPress call it again, so a model set after construction is picked up at the
// next move or key.
void TDataViewEditing::Hook() {
    TCustomDataSetModel* model = Model();
    if (model == m_hooked) return;
    if (m_hooked) {
        m_hooked->WritePendingEdit = nullptr;
        m_hooked->DropPendingEdit = nullptr;
    }
    m_hooked = model;
    if (!model) return;
    model->WritePendingEdit = [this] { return m_delegate->CommitOpenEditor(); };
    model->DropPendingEdit = [this] { m_delegate->RevertOpenEditor(); };
}

TCustomDataSetModel* TDataViewEditing::Model() const {
    return qobject_cast<TCustomDataSetModel*>(m_view->model());
}

void TDataViewEditing::CurrentChanged(
    const QModelIndex& current, const QModelIndex& previous,
    const std::function<void(const QModelIndex&, const QModelIndex&)>& base) {
    // The cell moved on before its editor opened, so the waiting drop-down is given up.
    if (current != m_dropDownAt) m_dropDownAt = QPersistentModelIndex();
    TCustomDataSetModel* model = Model();
    if (m_following || !model || model->Following()) {
        base(current, previous);
        return;
    }
    // What the dataset reports while the user's move is carried out follows this move.
    m_following = true;
    Hook();
    // Leaving failed, by the commit or by the post, so the current cell goes back. m_following is
    // still set, and the move back does not try to leave again.
    if (previous.isValid() && !LeaveIndex(previous, current)) {
        m_view->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        m_following = false;
        return;
    }
    // A posted record may have moved rows: the view's current cell moved along.
    const QModelIndex now = m_view->currentIndex();
    base(now, previous);
    // If the dataset does not take the new record, the view returns to the one the dataset stands
    // on, so that both agree.
    if (now.isValid() && !model->MakeCurrent(now)) {
        const QModelIndex back = model->CurrentIndex(std::max(now.column(), 0));
        if (back.isValid())
            m_view->selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect);
    }
    m_following = false;
}

// Moves the view to the dataset's current record. With m_following set, CurrentChanged just calls
// base and neither posts nor moves the dataset.
void TDataViewEditing::Follow(const QModelIndex& index) {
    if (m_following || !index.isValid()) return;
    m_following = true;
    m_view->setCurrentIndex(index);
    m_following = false;
}

bool TDataViewEditing::LeaveIndex(const QModelIndex& previous, const QModelIndex& current) {
    TCustomDataSetModel* model = Model();
    if (!model || model->Following()) return true;
    // The editor's value has to be in the record before Post below, or the last input would be
    // missing from it.
    if (!m_delegate->CommitOpenEditor()) return false;
    // Comparing column 0 siblings rather than row numbers keeps tree rows apart: row 2 under one
    // parent is not row 2 under another. An invalid target counts as leaving the row.
    const bool sameRow =
        previous.isValid() && current.isValid() && previous.siblingAtColumn(0) == current.siblingAtColumn(0);
    if (sameRow || !model->Editing()) return true;
    return model->Post();
}

void TDataViewEditing::EnterPressed(const QModelIndex& index) {
    TCustomDataSetModel* model = Model();
    if (!model || !index.isValid()) return;
    // With visible columns 0, 2, 5, Enter in 2 goes to 5 and Enter in 5 posts the record. It also
    // posts when VisibleColumns is not set or does not list the column.
    const std::vector<int> columns = VisibleColumns ? VisibleColumns() : std::vector<int>();
    const auto at = std::find(columns.begin(), columns.end(), index.column());
    if (at == columns.end() || at + 1 == columns.end()) {
        model->Post();
        return;
    }
    m_view->setCurrentIndex(index.siblingAtColumn(*(at + 1)));
}

void TDataViewEditing::EscapePressed() {
    if (TCustomDataSetModel* model = Model()) model->Cancel();
}

std::vector<int> TDataViewEditing::SelectedRecords() const {
    std::vector<int> records;
    TCustomDataSetModel* model = Model();
    if (!model) return records;
    if (const QItemSelectionModel* selection = m_view->selectionModel()) {
        const QModelIndexList indexes = selection->selectedIndexes();
        for (const QModelIndex& index : indexes) {
            const int record = model->RecordOfIndex(index);
            if (record >= 0) records.push_back(record);
        }
    }
    // A selected row supplies one index per selected cell, so the same record can appear several
    // times; unique needs them sorted.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    // With at most one record selected the current cell decides instead. The list stays empty if
    // that cell is the insert row or there is none.
    if (records.size() <= 1) {
        records.clear();
        const int record = model->RecordOfIndex(m_view->currentIndex());
        if (record >= 0) records.push_back(record);
    }
    return records;
}

bool TDataViewEditing::DeleteSelected() {
    TCustomDataSetModel* model = Model();
    if (!model || model->ReadOnly()) return false;
    // The new record has no record number to delete, so removing it means cancelling the insert.
    if (model->IsInsertingIndex(m_view->currentIndex())) {
        model->Cancel();
        return true;
    }
    return model->DeleteRecords(SelectedRecords());
}

bool TDataViewEditing::InsertRecord() {
    TCustomDataSetModel* model = Model();
    // A value that cannot be committed, or a record that cannot be posted, stops the insert, and
    // the user stays on the unfinished record.
    if (!model || model->ReadOnly() || !m_delegate->CommitOpenEditor()) return false;
    if (model->Editing() && !model->Post()) return false;
    const bool empty = model->rowCount() == 0;
    return model->Insert(empty);
}

// Returns true when the key has been used up; false leaves it to the caller.
bool TDataViewEditing::KeyPress(QKeyEvent* event) {
    TCustomDataSetModel* model = Model();
    if (!model) return false;
    Hook();
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (TDataEditor::IsPopupKey(*event) && CurrentCellDropsDown()) {
        // The editor opens now, or when the click before it opens it: it drops down then.
        m_dropDownAt = m_view->currentIndex();
        if (!m_delegate->OpenEditor()) m_view->edit(m_view->currentIndex());
        // This serves an editor that was already open. If EditorOpened fired during edit(),
        // m_dropDownAt is invalid by now and the list is not dropped down twice.
        if (TDataEditor* editor = m_delegate->OpenEditor(); editor && editor->Index() == m_dropDownAt) {
            m_dropDownAt = QPersistentModelIndex();
            editor->DropDown();
        }
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Insert:
        if (event->modifiers() != Qt::NoModifier) return false;
        InsertRecord();
        return true;
    case Qt::Key_Delete:
        if (!control) return false;
        DeleteSelected();
        return true;
    case Qt::Key_Escape:
        // With nothing being edited, Escape is left for others to handle.
        if (!model->Editing()) return false;
        model->Cancel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndex current = m_view->currentIndex();
        if (!current.isValid() || !(model->flags(current) & Qt::ItemIsEditable)) {
            // A row without an editor still takes the record: Enter posts it.
            if (model->Editing()) model->Post();
            return model->Editing();
        }
        m_view->edit(current);
        return true;
    }
    default:
        return false;
    }
}
