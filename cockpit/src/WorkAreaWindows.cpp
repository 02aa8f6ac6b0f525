#include "WorkAreaWindows.h"

#include <QChildEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>

#include <algorithm>

namespace {

// The shown windows of the area that an arrangement lays out (not minimised), the active one last.
QList<QMdiSubWindow*> ArrangedWindows(QMdiArea* area) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (window->isVisible() && !window->isMinimized()) windows << window;
    if (QMdiSubWindow* active = area->currentSubWindow(); active && windows.removeOne(active))
        windows << active;
    return windows;
}

// The part of the area the arranged windows take: the minimised windows keep the rows at its
// bottom that they take now.
QRect ArrangedDomain(QMdiArea* area) {
    QRect domain = area->viewport()->rect();
    int top = domain.bottom() + 1;
    for (QMdiSubWindow* window : area->subWindowList())
        if (window->isVisible() && window->isMinimized()) top = std::min(top, window->y());
    domain.setBottom(std::max(domain.top() + domain.height() / 2, top - 1));
    return domain;
}

// How far each window of a cascade lies from the one before: one title bar, down and right.
int CascadeStep(const QMdiSubWindow* window) {
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    return std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window), 8);
}

void Cascade(const QList<QMdiSubWindow*>& windows, const QRect& domain) {
    if (windows.isEmpty()) return;
    const int step = CascadeStep(windows.first());
    // The steps of one run take at most a third of the area; the windows after them start a new
    // run at the top left corner.
    const int count = int(windows.size());
    const int run = std::clamp(std::min(domain.width(), domain.height()) / 3 / step + 1, 1, count);
    const QSize size(domain.width() - (run - 1) * step, domain.height() - (run - 1) * step);
    for (int i = 0; i < count; ++i) {
        const int offset = (i % run) * step;
        windows[i]->setGeometry(QRect(domain.topLeft() + QPoint(offset, offset), size));
    }
}

// The column at the left of `domain` that the pane keeps in a cascade beside `documents`; an
// empty one where the documents at their smallest would not fit beside it.
QRect PaneColumn(const QMdiSubWindow* pane, const QList<QMdiSubWindow*>& documents, const QRect& domain) {
    const int width = std::max(SmallestWindowSize(pane).width(), std::min(pane->width(), domain.width() / 3));
    int documentsWidth = 0;
    for (const QMdiSubWindow* document : documents)
        documentsWidth = std::max(documentsWidth, SmallestWindowSize(document).width());
    if (domain.width() - width < documentsWidth) return {};
    return {domain.topLeft(), QSize(width, domain.height())};
}

// Tiles the windows in lines: horizontally columns of windows one above the other, vertically rows
// of windows side by side, as many to a line as fit at their smallest. The last line may hold
// fewer windows, each taking a larger cell.
void Tile(const QList<QMdiSubWindow*>& windows, const QRect& domain, bool horizontal) {
    const int count = int(windows.size());
    if (count == 0) return;
    QSize smallest;
    for (const QMdiSubWindow* window : windows)
        smallest = smallest.expandedTo(SmallestWindowSize(window));
    // Along a line: as many windows as fit at their smallest, at most all of them.
    const int length = horizontal ? domain.height() : domain.width();
    const int least = std::max(horizontal ? smallest.height() : smallest.width(), 1);
    const int perLine = std::clamp(length / least, 1, count);
    const int lines = (count + perLine - 1) / perLine;
    for (int i = 0; i < count; ++i) {
        const int line = i / perLine;
        const int inLine = line == lines - 1 ? count - line * perLine : perLine;
        const int at = i % perLine;
        // Cells of a line share its length; lines share the other side.
        const int across = horizontal ? domain.width() : domain.height();
        const int lineStart = across * line / lines, lineEnd = across * (line + 1) / lines;
        const int cellStart = length * at / inLine, cellEnd = length * (at + 1) / inLine;
        const QRect cell = horizontal ? QRect(lineStart, cellStart, lineEnd - lineStart, cellEnd - cellStart)
                                      : QRect(cellStart, lineStart, cellEnd - cellStart, lineEnd - lineStart);
        windows[i]->setGeometry(cell.translated(domain.topLeft()));
    }
}

} // namespace

void KeepTabsWhole(QMdiSubWindow* window) {
    if (QWidget* content = window->widget())
        for (QTabBar* tabs : content->findChildren<QTabBar*>())
            if (tabs->usesScrollButtons()) tabs->setUsesScrollButtons(false);
}

QSize SmallestWindowSize(const QMdiSubWindow* window) {
    QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    // A minimum set on the content below what its layout needs would cut its controls off.
    if (const QWidget* content = window->widget(); content && content->layout() && !window->isMinimized())
        smallest =
            smallest.expandedTo(content->layout()->totalMinimumSize().grownBy(window->contentsMargins()));
    return smallest;
}

void KeepWindowInWorkArea(QMdiSubWindow* window) {
    QMdiArea* area = window->mdiArea();
    if (!area || !window->isVisible() || window->isMaximized()) return;
    const QRect inside = area->viewport()->rect();
    if (inside.isEmpty()) return;
    QRect place = window->geometry();
    if (!window->isMinimized())
        place.setSize(place.size().boundedTo(inside.size()).expandedTo(SmallestWindowSize(window)));
    // A window larger than the area keeps its top left corner in sight, and the area scrolls.
    place.moveLeft(std::clamp(place.left(), 0, std::max(0, inside.width() - place.width())));
    place.moveTop(std::clamp(place.top(), 0, std::max(0, inside.height() - place.height())));
    if (place != window->geometry()) window->setGeometry(place);
}

void ArrangeWorkArea(QMdiArea* area, TWindowArrangement arrangement, QMdiSubWindow* pane) {
    if (!area) return;
    // A maximised window is restored first: arranged, every window shows its frame.
    for (QMdiSubWindow* window : area->subWindowList())
        if (window->isVisible() && window->isMaximized()) window->showNormal();
    const QList<QMdiSubWindow*> windows = ArrangedWindows(area);
    QRect domain = ArrangedDomain(area);
    if (arrangement == waCascade) {
        QList<QMdiSubWindow*> documents = windows;
        if (pane && documents.removeOne(pane)) {
            const QRect column = documents.isEmpty() ? QRect() : PaneColumn(pane, documents, domain);
            if (column.isEmpty()) {
                documents = windows;
            } else {
                pane->setGeometry(column);
                domain.setLeft(column.right() + 1);
            }
        }
        Cascade(documents, domain);
    } else {
        // Tiled, the window worked in comes first.
        QList<QMdiSubWindow*> tiles(windows.crbegin(), windows.crend());
        Tile(tiles, domain, arrangement == waTileHorizontal);
    }
    for (QMdiSubWindow* window : windows) {
        KeepWindowInWorkArea(window);
        window->raise();
    }
}

TWorkAreaKeeper::TWorkAreaKeeper(QMdiArea* area) : QObject(area), m_area(area), m_viewport(area->viewport()) {
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->installEventFilter(this);
    for (QMdiSubWindow* window : area->subWindowList())
        window->installEventFilter(this);
}

QMdiArea* TWorkAreaKeeper::Area() const {
    // While the area goes, its children (and their events) outlive its own part of it.
    return qobject_cast<QMdiArea*>(static_cast<QObject*>(m_area));
}

bool TWorkAreaKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (!Area()) return false;
    // Known by the pointer kept: while the area goes, its viewport is no longer one of its.
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::Resize:
            KeepAll();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            if (auto* window = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child())) {
                window->removeEventFilter(this);
                window->installEventFilter(this);
            }
            break;
        default:
            break;
        }
        return false;
    }
    // A window that shows, or whose size changes (a placement kept from a larger screen, a size
    // below what its content needs), is kept inside. Moves are the area's own scrolling.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (auto* window = qobject_cast<QMdiSubWindow*>(watched)) {
            Keep(window);
            KeepRoom();
        }
        break;
    case QEvent::Hide:
        if (qobject_cast<QMdiSubWindow*>(watched)) KeepRoom();
        break;
    default:
        break;
    }
    return false;
}

void TWorkAreaKeeper::KeepAll() {
    for (QMdiSubWindow* window : m_area->subWindowList())
        Keep(window);
}

void TWorkAreaKeeper::KeepRoom() {
    QSize room(0, 0);
    for (const QMdiSubWindow* window : m_area->subWindowList())
        if (window->isVisible() && !window->isMinimized()) room = room.expandedTo(SmallestWindowSize(window));
    // Never more than half the screen: what is larger still, the area scrolls to.
    if (const QScreen* screen = m_area->screen())
        room = room.boundedTo(screen->availableGeometry().size() / 2);
    if (!room.isEmpty()) room += QSize(2 * m_area->frameWidth(), 2 * m_area->frameWidth());
    if (m_area->minimumSize() != room) m_area->setMinimumSize(room);
}

void TWorkAreaKeeper::Keep(QMdiSubWindow* window) {
    // Setting the window's place sends it a resize of its own.
    if (m_keeping || window->mdiArea() != m_area) return;
    m_keeping = true;
    KeepTabsWhole(window);
    KeepWindowInWorkArea(window);
    m_keeping = false;
}
