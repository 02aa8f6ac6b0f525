#pragma once
// The windows of the console's work area as its user expects them on any screen. A window that is
// neither maximised nor minimised keeps its frame and title bar inside the area and is never
// smaller than its content's layout allows: when the area shrinks (the console made smaller, a
// pane docked beside it) the windows move back inside and then get smaller, down to that size.
// The area itself keeps room for its windows at their smallest (up to half the screen), so that a
// pane docked beside it or the console made smaller leaves them their place. Where a window's
// smallest size is larger still, the window stays at the area's top left corner and the area
// scrolls to the rest of it.
//
// The arrangements of the "Окна" menu restore a maximised window first, so that every window shows
// its frame, and lay the windows out inside the area: cascade (each window one title bar lower and
// to the right of the one before, the active one in front), tile horizontally (the windows one
// above the other, full width) and tile vertically (side by side, full height). Windows that
// would be smaller than their layouts allow go into more columns (or rows); minimised windows
// keep their row at the bottom of the area. In a cascade the console's own pane (the catalog in
// the work area) is no document: it keeps a column at the left of the area, full height and as
// wide as it is (at most a third of the area, not below its smallest), and the documents cascade
// beside it, so that it stays in sight whichever document is in front. Where the documents at
// their smallest find no room beside it, the pane takes its turn in the cascade. Main thread only.

#include "ConsoleHost.h"

#include <QObject>
#include <QSize>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// The page tabs of `window` show whole, never under scroll buttons: a tab bar then needs the room
// of its tabs, and the window's smallest size holds them.
void KeepTabsWhole(QMdiSubWindow* window);

// The smallest size `window` takes with its content laid out: what the content's layout needs
// (more where a larger minimum is set on it), with the window's frame and title bar.
QSize SmallestWindowSize(const QMdiSubWindow* window);

// Moves a shown `window` of a work area back inside the area, smaller where it is larger but not
// below SmallestWindowSize; a window smaller than that grows to it. A minimised window only moves
// inside; a maximised one is the area's already.
void KeepWindowInWorkArea(QMdiSubWindow* window);

// Lays out the shown windows of `area` (see above); nothing without one. `pane` is the window of
// the console's own pane when it stands in the area.
void ArrangeWorkArea(QMdiArea* area, TWindowArrangement arrangement, QMdiSubWindow* pane = nullptr);

// Follows a work area for its life: its windows kept inside as the area changes size and as each
// window shows or changes size, their tabs whole.
class TWorkAreaKeeper : public QObject {
public:
    explicit TWorkAreaKeeper(QMdiArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The area, nullptr once it is being destroyed.
    QMdiArea* Area() const;
    void KeepAll();
    void Keep(QMdiSubWindow* window);
    // The area keeps room for the largest of its windows at their smallest: neither a dock
    // beside it nor the console made smaller leaves it less.
    void KeepRoom();

    QMdiArea* m_area;
    QWidget* m_viewport;
    bool m_keeping = false;
};
