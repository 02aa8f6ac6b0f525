#pragma once
// The console's standard edit actions of the menu "Правка": "Отменить" (Ctrl+Z), "Вырезать"
// (Ctrl+X), "Копировать" (Ctrl+C), "Вставить" (Ctrl+V) and "Выделить все" (Ctrl+A). Each works on
// the widget that has the focus and is enabled while that widget can do it:
//
//   line edits (also those of editable combo boxes and spin boxes), text edits, plain text edits:
//            their own undo, cut, copy, paste and select all (cut, copy and paste need a widget
//            that is not read-only and, for a password field, are refused);
//   item views (grids, lists, trees): copy puts the selected cells on the clipboard as text, a
//            row per line (no line break after the last) and the cells separated by tabs, in the order the
//            view shows its columns (hidden rows and columns left out; cells of the bounding rows and columns
//            that are not selected stay empty); paste writes such a text into the editable cells
//            from the current cell on, all of it or nothing (GridPaste.h); undo takes back the
//            last paste; select all selects every cell where the view lets several be selected;
//            cut does nothing there.
//
// The state follows the focus, the widget's own changes (text, selection, undo) and the
// clipboard.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

class QAbstractItemView;
class QWidget;
class TActionList;
class TCustomAction;

enum class TEditCommand { Undo, Cut, Copy, Paste, SelectAll };
inline constexpr int EditCommandCount = 5;

inline const QString EditCategory = QStringLiteral("Правка");

// Whether `focus` can carry out the command now; false for nullptr and widgets of other kinds.
bool CanExecuteEdit(QWidget* focus, TEditCommand command);
// Carries out the command on `focus` when it can.
void ExecuteEdit(QWidget* focus, TEditCommand command);

// The selected cells of a view as tab-separated text (see the top of this file); the current cell
// alone when nothing is selected; empty without a model.
QString SelectedCellsText(const QAbstractItemView& view);

class TStandardEditActions : public QObject {
    Q_OBJECT
public:
    // The five actions "Action_Undo" ... "Action_SelectAll" in category "Правка", owned by
    // `owner` (whose window their shortcuts serve) and listed in `list`.
    TStandardEditActions(QWidget* owner, TActionList* list);

    TCustomAction* Action(TEditCommand command) const { return m_actions[size_t(command)]; }
    // The focused widget the actions work on.
    QWidget* Target() const { return m_target; }
    // Enables each action by what the focused widget can do now.
    void UpdateState();

private:
    void FocusChanged(QWidget* now);

    std::array<TCustomAction*, EditCommandCount> m_actions{};
    QPointer<QWidget> m_target;
    QList<QMetaObject::Connection> m_targetSignals;
};
