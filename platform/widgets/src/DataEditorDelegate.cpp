/*
 * Opens cell editors for the dataset model and carries their values back into it. The view fills
 * an editor through setEditorData; Commit writes it back on Tab, Enter, loss of focus or a call to
 * CommitOpenEditor. The editor's modified mark steers it all: it is set while a value waits to be
 * written, and cleared after a write, a refill or Escape. m_open remembers the latest editor, so
 * code outside the view can commit or revert it.
 */
#include "widgets/DataEditorDelegate.h"

#include "widgets/CustomDataSetModel.h"

#include <dataset/DataSet.h>

#include <QApplication>
#include <QKeyEvent>

TDataEditorDelegate::TDataEditorDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TDataEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const auto* model = qobject_cast<const TCustomDataSetModel*>(index.model());
    if (!model || !model->CanEdit(index)) return nullptr;
    const int column = index.column();
    TDataEditor* editor = TDataEditorFactory::Create(model->Column(column), model->ColumnKind(column),
                                                     model->ColumnField(column), parent);
    editor->SetIndex(index);
    // An editor may open where CanModify refuses; it then only shows the value.
    editor->SetReadOnly(!model->CanModify(index));
    m_open = editor;
    Q_EMIT const_cast<TDataEditorDelegate*>(this)->EditorOpened(editor);
    return editor;
}

void TDataEditorDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Another editor may have opened meanwhile, so only the matching pointer is cleared.
    if (editor == m_open) m_open = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TDataEditorDelegate::setEditorData(QWidget* widget, const QModelIndex& index) const {
    auto* editor = qobject_cast<TDataEditor*>(widget);
    const auto* model = qobject_cast<const TCustomDataSetModel*>(index.model());
    if (!editor || !model) {
        QStyledItemDelegate::setEditorData(widget, index);
        return;
    }
    // What the user typed stays while the row's other values change.
    if (editor->Modified()) return;
    const Variant value = model->IndexValue(index);
    QString text;
    if (TField* field = model->ColumnField(index.column())) {
        TDataSet* ds = model->DataSet();
        const bool current =
            model->IsInsertingIndex(index) || (ds && ds->RecNo() == model->RecordOfIndex(index) + 1);
        // The current record offers the field's editing text; other rows can only have their value
        // formatted for display.
        text = current ? field->Text() : field->DisplayTextOf(value);
    }
    editor->SetValue(value, text);
    editor->SetModified(false);
}

void TDataEditorDelegate::setModelData(QWidget* widget, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    auto* editor = qobject_cast<TDataEditor*>(widget);
    if (!editor) {
        QStyledItemDelegate::setModelData(widget, model, index);
        return;
    }
    if (!editor->Modified() || editor->ReadOnly()) return;
    if (model->setData(index, QVariant::fromValue(editor->Value()), Qt::EditRole)) editor->SetModified(false);
}

void TDataEditorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

bool TDataEditorDelegate::Commit(TDataEditor* editor) const {
    // Nothing to write counts as success; false means the model refused the value and the editor
    // should stay open.
    if (!editor->Modified() || editor->ReadOnly()) return true;
    const QModelIndex index = editor->Index();
    auto* model = const_cast<QAbstractItemModel*>(index.model());
    if (!index.isValid() || !model) return true;
    // Covers the whole write: an error message shown inside setData takes the focus, and the
    // resulting FocusOut must not commit again.
    m_committing = true;
    const bool written = model->setData(index, QVariant::fromValue(editor->Value()), Qt::EditRole);
    m_committing = false;
    if (written) editor->SetModified(false);
    return written;
}

bool TDataEditorDelegate::CommitOpenEditor() {
    return !m_open || Commit(m_open);
}

void TDataEditorDelegate::RevertOpenEditor() {
    if (!m_open || !m_open->Modified()) return;
    // Cleared first, because setEditorData leaves a modified editor alone.
    m_open->SetModified(false);
    if (m_open->Index().isValid()) setEditorData(m_open, m_open->Index());
}

bool TDataEditorDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<TDataEditor*>(object);
    if (!editor) return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Swallowing the key keeps the editor open on a refused value. Otherwise the base
            // class handles Tab and finds nothing left to write.
            if (!Commit(editor)) return true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (!Commit(editor)) return true;
            // Taken before closing, which may destroy the editor; a persistent index also follows
            // its row if rows move.
            const QPersistentModelIndex index = editor->Index();
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            Q_EMIT EnterPressed(index);
            return true;
        }
        case Qt::Key_Escape: {
            const QPersistentModelIndex index = editor->Index();
            // Without this the loss of focus on closing would commit the abandoned value.
            editor->SetModified(false);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            Q_EMIT EscapePressed(index);
            return true;
        }
        default:
            break;
        }
        break;
    }
    case QEvent::FocusOut: {
        // A message about a refused value takes the focus while it is shown.
        if (m_committing) return true;
        const QWidget* focus = QApplication::focusWidget();
        // Focus moving to a part of the editor itself does not end the editing.
        if (focus && (focus == editor || editor->isAncestorOf(focus))) return false;
        if (!Commit(editor)) {
            // A refused value brings the user back to the editor to correct or cancel it.
            editor->setFocus();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
