#pragma once
// What a user does: triggers a command, presses a button, types into a field, picks in a list,
// presses keys. Each step checks first what the user would check: that the command or button
// is visible and enabled (a disabled one fails the step, it is never triggered behind the
// user's back).

#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace journey {

// Runs `step` as the delivery of an event, as a user's click or key arrives: an error that
// escapes it meets the program's application object (which shows it to the user), not the test.
void AsUserEvent(const std::function<void()>& step);
// Triggers the command `path` of `window` (see FindAction).
void Trigger(QWidget* window, const QString& path);
// Whether the command is there and enabled, without triggering it (false when it is not there).
bool IsEnabled(QWidget* window, const QString& path);
// Clicks the button `caption` of `window`.
void Press(QWidget* window, const QString& caption);
// Types `text` into the field labelled `label`, replacing what it held, and leaves the field with
// Tab as a user does (so that it takes the value).
void TypeInto(QWidget* window, const QString& label, const QString& text);
// Types `text` into `field`, replacing what it held, and leaves it with Tab.
void TypeText(QWidget* field, const QString& text);
// Types `text` into `input` after selecting what it held, without leaving it.
void TypeKeys(QWidget* input, const QString& text);
// Picks the item `item` in the list (combo box) labelled `label`.
void PickInCombo(QWidget* window, const QString& label, const QString& item);
// Clicks the tab captioned `caption` of a tab bar of `window` (the first such tab that shows).
void OpenTab(QWidget* window, const QString& caption);
// Opens the context menu of `widget` at `place` (its own coordinates) with a click of the right
// mouse button, and chooses the item `path` in it ("Добавить/Форма"), opening sub-menus on the way.
// Fails with the items of the menu where it stopped; a disabled item is not chosen.
void ChooseInContextMenu(QWidget* widget, const QPoint& place, const QString& path);
// The items a user reads in the context menu of `widget` opened at `place` with a right click
// ("-" for a separator between items), the menu closed again without choosing.
QStringList ContextMenuItems(QWidget* widget, const QPoint& place);
// Maximises a document window of a work area as its user does, with the maximise button of its
// title bar; fails when it stays as it was.
void MaximizeByTitleButton(QWidget* window);
// Presses the keys on the widget that has the focus in `window` (or on `window`).
void PressKeys(QWidget* window, const QKeySequence& keys);
// The input the user types into: the field itself, or the first visible input inside a field
// made of several controls (an edit with its buttons).
QWidget* InputOf(QWidget* field);
// The text a field shows now (an edit, a combo box, a spin box, a check box's state "да"/"нет").
QString FieldText(QWidget* field);

} // namespace journey
