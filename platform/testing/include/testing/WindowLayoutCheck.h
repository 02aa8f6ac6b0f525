#pragma once
// What a user would see wrong in a window on the screen it opens on: the window (its frame) out
// of the screen's available area, a title the title bar cuts (in bold, with the program's name
// after it as the window system shows it), a visible control lying (partly) outside the window, a
// label or button whose text does not fit its width (a word-wrapped label: its height), controls
// laid over one another, a column caption cut short, a text cut short in a column the user cannot
// widen (a tree whose header is hidden, such as an inspector's names: every column but the last,
// on the rows that can be opened; a table whose header is hidden, such as a pivot's headings, on
// its first rows). Controls inside a scrolled area (views, a work area) may lie beyond what shows
// and are left alone.
//
// CheckWindowLayout looks at every page of the window's stacked and tab widgets in turn; a
// program's own kinds of pages join through AddPageFlipper. A journey checks every window it
// opens as it opens it (LayoutWatch), on the page it shows, and fails on the first problem of
// each window.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace journey {

// The problems of `window` as it stands (shown and laid out), each a line naming the control.
QStringList WindowLayoutProblems(QWidget* window);

// What keeps the user from reaching `window` and its buttons as it stands: for a window of a work
// area, its frame or title bar beyond the part of the area that shows (a maximised window fills
// it; a minimised one is only its title), then every visible button outside the window or the
// area's visible part, or, while the window is in front, showing nothing of itself (its visible
// region empty). Buttons inside a scrolled view are left alone: the view scrolls to them.
QStringList UnreachableParts(QWidget* window);

// Turns the pages of a kind of page control in `window` one by one, calling `lookAt(page name)`
// while each shows, and puts back the page that showed.
using PageFlipper = std::function<void(QWidget* window, const std::function<void(const QString&)>& lookAt)>;
void AddPageFlipper(PageFlipper flipper);

// Shows `window` unless it shows already, lets it settle, and answers its problems on each of
// its pages.
QStringList CheckWindowLayout(QWidget* window);

// Checks every window as it shows (top-level windows and the children of work areas; not menus
// or tool tips) and fails the running test with its problems. One per journey program.
class LayoutWatch {
public:
    LayoutWatch();
    ~LayoutWatch();
    LayoutWatch(const LayoutWatch&) = delete;
    LayoutWatch& operator=(const LayoutWatch&) = delete;
};

// Checks `window` now when a LayoutWatch runs and has not checked it yet (a modal window is
// looked at before the step answering it acts on it).
void CheckShownWindow(QWidget* window);

} // namespace journey
