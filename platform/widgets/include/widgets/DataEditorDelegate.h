#pragma once
// The item delegate of data views: opens the column's in-place editor (DataEditors.h) on a cell
// of a data model (CustomDataSetModel.h), shows the field's value in it, and writes the value
// back through the model when the edit ends.
//
// A value the field refuses keeps the editor open: Enter, Tab and leaving the editor write the
// value first and do nothing more when it was refused (the model has reported why). Enter and
// Esc are passed on to the view (EnterPressed, EscapePressed) after the editor closed.

#include "widgets/DataEditors.h"

#include <QPointer>
#include <QStyledItemDelegate>

class TCustomDataSetModel;

class TDataEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDataEditorDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The editor open now; nullptr when none is.
    TDataEditor* OpenEditor() const { return m_open; }
    // Writes a changed value of the open editor into its field; false when the field refused it
    // (the editor stays open). True when nothing was open or changed.
    bool CommitOpenEditor();
    // Drops a changed value of the open editor: it shows its field's value again (the record was
    // put back).
    void RevertOpenEditor();

Q_SIGNALS:
    // An edit ended with Enter after its value was written.
    void EnterPressed(const QModelIndex& index);
    // An edit was abandoned with Esc.
    void EscapePressed(const QModelIndex& index);
    // An editor was made for a cell; it shows its value once the view has placed it.
    void EditorOpened(TDataEditor* editor);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool Commit(TDataEditor* editor) const;

    mutable QPointer<TDataEditor> m_open;
    mutable bool m_committing = false;
};
