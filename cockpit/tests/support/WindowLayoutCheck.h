#pragma once
// What a user would see wrong in a window on the screen it opens on: the window (its frame) out
// of the screen's available area, its title cut, a visible control lying (partly) outside the
// window, a label or button whose text does not fit its width (a word-wrapped label: its height),
// a column caption cut, a text cut short in a column the user cannot widen
// (testing/WindowLayoutCheck.h). Every page of the
// window's tab widgets, stacked widgets and page holders is looked at in turn. Controls inside a
// scrolled area (views, the MDI area) may lie beyond what shows and are left alone.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The problems of `window` as it stands (shown and laid out), each a line naming the control.
QStringList WindowLayoutProblems(QWidget* window);

// Shows `window` unless it shows already, lets it settle (its layouts, the placement on its
// screen), and answers its problems on each of its pages.
QStringList CheckWindowLayout(QWidget* window);

// Runs `open`, which shows a modal window, checks that window and closes it: its problems, or
// one saying that no window came.
QStringList CheckModalWindowLayout(const std::function<void()>& open);
