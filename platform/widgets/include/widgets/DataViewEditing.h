#pragma once
// How a data view (a grid or a tree list over a CustomDataSetModel.h model, with a
// DataEditorDelegate.h delegate) edits records with the keyboard and the mouse:
//
//   leaving a cell      the open editor's value is written; refused, the view stays on the cell
//   leaving a row       the record being edited or inserted is posted (an unchanged one is let
//                       go); refused, the view stays on the row and the record stays in edit
//   Enter in an editor  the value is written; at the last visible column the record is posted,
//                       else the next visible column becomes current
//   Enter               opens the editor of the current cell
//   Esc                 closes the editor and puts the record back as it was (a new one goes)
//   Insert              a new record before the current one (at the end of an empty view)
//   Ctrl+Delete         deletes the selected records (the current one without a selection),
//                       after the model's feedback confirmed it; on a new record it just goes
//   F4, Alt+Down        on a cell whose editor opens something (a list, a dictionary, a
//                       popup): opens the editor and that; the view's own keys there, ahead of
//                       the window's commands of the same keys
//
// The view hands its currentChanged to CurrentChanged and its keyPressEvent to KeyPress, and
// calls Follow when the dataset's cursor moved (the model says where); the current cell then
// follows the dataset without moving it back. Before the dataset posts, the open editor's value
// is written into the record.

#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class TCustomDataSetModel;
class TDataEditorDelegate;

class TDataViewEditing : public QObject {
    Q_OBJECT
public:
    TDataViewEditing(QAbstractItemView* view, TDataEditorDelegate* delegate);
    ~TDataViewEditing() override;

    TCustomDataSetModel* Model() const;
    // The view's currentChanged; `base` is the view's own handling of it. A move the user made
    // leaves the cell and row (LeaveIndex) and moves the dataset to the new record; refused, the
    // view goes back.
    void CurrentChanged(const QModelIndex& current, const QModelIndex& previous,
                        const std::function<void(const QModelIndex&, const QModelIndex&)>& base);
    // The dataset's record is shown at `index`: the view's current cell goes there.
    void Follow(const QModelIndex& index);
    // The view is following the dataset, or moving it: moves of the current cell meanwhile are
    // not the user's.
    bool Following() const noexcept { return m_following; }
    // Moving from `previous` to `current`: false when the view must stay on `previous`.
    bool LeaveIndex(const QModelIndex& previous, const QModelIndex& current);
    // True when the key was taken.
    bool KeyPress(QKeyEvent* event);
    // The records of the selected rows, or of the current row without a selection.
    std::vector<int> SelectedRecords() const;
    bool DeleteSelected();
    bool InsertRecord();
    // The visible columns in their visual order (the view answers where its columns are).
    std::function<std::vector<int>()> VisibleColumns;

protected:
    // The view's F4 on a cell that opens something is the view's, not the window's command's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the view's model the writer of the open editor's value.
    void Hook();
    // Whether the current cell's editor opens something with F4.
    bool CurrentCellDropsDown() const;
    void EnterPressed(const QModelIndex& index);
    void EscapePressed();

    QAbstractItemView* m_view;
    TDataEditorDelegate* m_delegate;
    bool m_following = false;
    QPointer<TCustomDataSetModel> m_hooked;
    // The cell whose editor F4 asked for before it opened: it drops down when it does.
    QPersistentModelIndex m_dropDownAt;
};
