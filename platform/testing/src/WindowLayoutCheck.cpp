/*
 * Looks for places where a window's layout fails its user: texts cut short, controls covering one
 * another, parts beyond the window or the screen. WindowLayoutProblems examines what is visible
 * now and returns the findings as text; CheckWindowLayout repeats it for hidden pages, which the
 * registered page flippers bring up in turn. UnreachableParts asks separately whether the window's
 * buttons can be clicked. While a LayoutWatch lives, a Watcher filters the application's events
 * and checks each window once after it is shown, reporting findings as test failures. Layouts must
 * be settled before they are measured, so both checking paths call SettleWindow first.
 */
#include "testing/WindowLayoutCheck.h"

#include "testing/JourneyRecord.h"
#include "testing/UserScreen.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace journey {

namespace {

// Position, then size: a 300 by 40 rectangle at 10, 20 reads "10,20 300x40".
QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Names a widget in a finding by class, object name and caption, such as QPushButton okButton
// "OK". CheckWindowLayout compares findings as text, so the same widget has to be described the
// same way each time.
QString Describe(const QWidget* widget) {
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += u' ' + widget->objectName();
    QString caption;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) caption = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) caption = button->text();
    if (!caption.isEmpty()) text += QStringLiteral(" \"%1\"").arg(caption.left(40));
    return text;
}

// Inside a view's or the work space's scrolled area: its place follows the scrolling.
bool InScrolledArea(const QWidget* widget, const QWidget* window) {
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
        // Only the viewport's content scrolls. Scroll bars and headers sit beside the viewport, so
        // they are still checked. The walk stops at the window, so a work area around the window
        // itself does not count.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p) return true;
    }
    return false;
}

// Compares the room a label or button has with the room its text needs, and gives an empty string
// when it fits or when no text is shown.
QString TextProblem(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
        // A wrapped label adapts its lines to the width it has, so height is what can run short;
        // an unwrapped one can run short of width.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                return QStringLiteral("текст не помещается: нужна высота %1, есть %2")
                    .arg(needed)
                    .arg(label->height());
            return {};
        }
        const int needed = label->minimumSizeHint().width();
        if (needed > label->width())
            return QStringLiteral("текст не помещается: нужна ширина %1, есть %2")
                .arg(needed)
                .arg(label->width());
        return {};
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || button->text().isEmpty()) return {};
    // Button kinds not handled below keep 0 and so are never reported.
    int needed = 0;
    if (qobject_cast<const QPushButton*>(button)) {
        // Measured by hand with a small allowance, not by the size hint, which may ask for more
        // than the text needs. The mnemonic flag keeps the '&' out of the width. A text 60 wide
        // with an icon 16 wide needs 60 + 8 + 16 + 4 = 88.
        needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() + 8;
        if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    } else if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        // The size hint includes the check mark or radio circle and its gap.
        needed = button->sizeHint().width();
    } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        // Such a button is taken to show its icon alone, so its text cannot be cut.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly ||
            (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tool->icon().isNull()))
            return {};
        needed = tool->sizeHint().width();
    }
    if (needed > button->width())
        return QStringLiteral("текст не помещается: нужна ширина %1, есть %2")
            .arg(needed)
            .arg(button->width());
    return {};
}

// A tree whose header is hidden gives the user no way to widen a column: every text of its
// columns but the last (which takes the rest of the width) must show whole, on the rows a user
// can open. The first such text cut short is the problem.
QString CutColumnText(const QTreeView* view) {
    const QAbstractItemModel* model = view->model();
    if (!model || !view->isHeaderHidden()) return {};
    const QHeaderView* header = view->header();
    // Users can reorder columns, so the last one is sought from the right in visual order and kept
    // as a logical index. With the order 0, 2, 1 and column 1 hidden, the result is 2.
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual))) last = header->logicalIndex(visual);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int checkWidth = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4;
    int looked = 0;
    QString problem;
    // A std::function, because the walk has to call itself for child rows. The depth starts at 0
    // for top rows and sets the indentation.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        // Stops at the first problem or after 5000 visible rows, counted over the whole tree, so
        // that a huge model does not stall the check.
        for (int row = 0; row < model->rowCount(parent) && problem.isEmpty() && looked < 5000; ++row) {
            if (view->isRowHidden(row, parent)) continue;
            ++looked;
            for (int column = 0; column < model->columnCount(parent) && problem.isEmpty(); ++column) {
                if (column == last || view->isColumnHidden(column)) continue;
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty()) continue;
                const QVariant font = index.data(Qt::FontRole);
                // An item may bring its own font, a bold one for instance, which makes the same
                // text wider.
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
                int needed = metrics.horizontalAdvance(text) + 2 * margin;
                // The tree column loses room to the branches: at depth 2 with decorated roots and
                // an indentation of 20, the text starts (2 + 1) * 20 = 60 further in. A negative
                // tree position means none was set, and column 0 is taken.
                if (column == view->treePosition() || (view->treePosition() < 0 && column == 0))
                    needed += (depth + (view->rootIsDecorated() ? 1 : 0)) * view->indentation();
                // An icon takes room beside the text; if the view has no icon size set, 20 is
                // assumed.
                if (index.data(Qt::DecorationRole).isValid())
                    needed += view->iconSize().isValid() ? view->iconSize().width() + 4 : 20;
                if (index.data(Qt::CheckStateRole).isValid()) needed += checkWidth;
                const int have = view->columnWidth(column);
                if (needed > have)
                    problem = QStringLiteral("колонка %1 обрезает \"%2\": нужна ширина %3, есть %4")
                                  .arg(column + 1)
                                  .arg(text.left(40))
                                  .arg(needed)
                                  .arg(have);
            }
            // By the convention of Qt's item models, children hang on the row's first column,
            // whatever column was measured above.
            const QModelIndex first = model->index(row, 0, parent);
            // Only branches expanded now are entered; the texts below a closed branch are not
            // measured.
            if (problem.isEmpty() && model->hasChildren(first) && view->isExpanded(first))
                walk(first, depth + 1);
        }
    };
    walk(view->rootIndex(), 0);
    return problem;
}

// A table whose column header is hidden gives the user no way to widen a column either (a
// pivot's headings are its cells): every text of its columns (but a last one that takes the rest
// of the width) shows whole on the first rows, a text spanning columns within their widths.
QString CutTableText(const QTableView* view) {
    const QAbstractItemModel* model = view->model();
    const QHeaderView* header = view->horizontalHeader();
    if (!model || !header->isHidden()) return {};
    // Found as in CutColumnText, but here the last column is excused only if the header stretches
    // it.
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual))) last = header->logicalIndex(visual);
    // Large tables are judged by their first 200 rows to keep the check quick.
    const int rows = std::min(model->rowCount(view->rootIndex()), 200);
    for (int row = 0; row < rows; ++row) {
        if (view->isRowHidden(row)) continue;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            if (view->isColumnHidden(column) || (column == last && header->stretchLastSection())) continue;
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            // A cell with a widget of its own shows that widget, so its text needs no room.
            if (text.isEmpty() || view->indexWidget(index)) continue;
            int have = 0;
            // A spanning cell has the width of all its visible columns. Three columns of 50,
            // hidden and 70 give 120. The lower bound of 1 keeps the cell's own column in the sum.
            for (int c = column; c < column + std::max(1, view->columnSpan(row, column)); ++c)
                if (!view->isColumnHidden(c)) have += view->columnWidth(c);
            // The delegate's size hint takes in the cell's font, icon and margins.
            const int needed = view->sizeHintForIndex(index).width();
            // Reports the first cut cell and stops, with row and column counted from 1.
            if (needed > have)
                return QStringLiteral("ячейка %1:%2 обрезает \"%3\": нужна ширина %4, есть %5")
                    .arg(row + 1)
                    .arg(column + 1)
                    .arg(text.left(40))
                    .arg(needed)
                    .arg(have);
        }
    }
    return {};
}

// The width a column caption needs: its text, the margins of the style, its picture, and the
// arrow of the column the rows are sorted on. A header of the system's own kind that paints its
// captions itself says so through its size hint.
int CaptionWidth(const QHeaderView* header, int logical) {
    // Compares the exact class: a header subclass with its own meta-object is asked for its size
    // hint, while a plain QHeaderView is measured below.
    if (header->metaObject() != &QHeaderView::staticMetaObject) return header->sectionSizeHint(logical);
    const QAbstractItemModel* model = header->model();
    const QString text = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    const QVariant font = model->headerData(logical, Qt::Horizontal, Qt::FontRole);
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The size with no flags respects line breaks, so a caption of several lines needs the width
    // of its longest one. A text 80 wide with a margin of 4 needs 88.
    int needed = metrics.size(0, text).width() + 2 * margin;
    if (model->headerData(logical, Qt::Horizontal, Qt::DecorationRole).isValid())
        needed += header->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, header) + margin;
    // The arrow is counted on the sorted column alone, since the other columns show none.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
        needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
    return needed;
}

// The first column caption of a shown header cut short.
QString CutCaption(const QHeaderView* header) {
    // Row headers are left out, and so is a header without a model, which has no captions to ask
    // for.
    if (header->orientation() != Qt::Horizontal || !header->model()) return {};
    // Goes in visual order, so the caption reported is the first cut one from the start of the
    // header as the user sees it.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) continue;
        const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        const int needed = CaptionWidth(header, logical);
        if (needed > header->sectionSize(logical))
            return QStringLiteral("заголовок колонки \"%1\" обрезан: нужна ширина %2, есть %3")
                .arg(text.simplified().left(40))
                .arg(needed)
                .arg(header->sectionSize(logical));
    }
    return {};
}

// The title as the window system's title bar shows it: with the program's name after it when the
// program has named itself.
QString ShownTitle(const QWidget* window) {
    QString title = window->windowTitle();
    // Qt uses this placeholder for the mark of a modified window and does not show it as written.
    title.remove(QStringLiteral("[*]"));
    const QString program = QGuiApplication::applicationDisplayName();
    // The display name falls back to the application name when the program has not set one, so
    // equal names mean there is nothing to add. A window titled "Order" in a program displayed as
    // "Desk" becomes "Order — Desk"; a title that already ends with "Desk" stays as it is.
    if (!program.isEmpty() && program != QCoreApplication::applicationName() && !title.endsWith(program))
        title += (title.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + program;
    return title;
}

// A title bar that cuts the window's title: the text in the bold face title bars use, beside the
// room of the bar's picture and margins and of its buttons (a dialog's close and one more, a main
// window's three).
QString CutTitle(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    // Tool windows, splash screens, popups and embedded widgets are not judged by this estimate.
    if (type != Qt::Window && type != Qt::Dialog) return {};
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    // Such a window takes its width from the screen, not from its layout.
    if (window->isMaximized() || window->isFullScreen()) return {};
    const QString title = ShownTitle(window);
    if (title.isEmpty()) return {};
    constexpr int pictureAndMargins = 32;
    constexpr int buttonWidth = 26;
    // For a title 200 wide, a dialog needs 200 + 32 + 2 * 26 = 284 and a main window 200 + 32 + 3
    // * 26 = 310.
    const int buttons = type == Qt::Dialog ? 2 : 3;
    // Title bars draw in the desktop's font, whatever font the window gives its contents.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int needed =
        QFontMetrics(bold).horizontalAdvance(title) + pictureAndMargins + buttons * buttonWidth;
    // The title bar runs along the frame, so the frame's width counts, not that of the contents.
    if (needed <= window->frameGeometry().width()) return {};
    return QStringLiteral("заголовок окна \"%1\" обрезан: нужна ширина %2, есть %3")
        .arg(title.left(60))
        .arg(needed)
        .arg(window->frameGeometry().width());
}

// Brings the window's geometry up to date before it is measured. Activating a layout can resize
// children and post new events, which the next round delivers; hence several rounds.
void SettleWindow(QWidget* window) {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (QLayout* layout = window->layout()) layout->activate();
    }
}

// The list lives inside a function, so it is ready whenever AddPageFlipper is first called, even
// during static initialization. It starts with a flipper for stacked widgets, which also reaches
// the pages of a QTabWidget, as those are held in a stack.
std::vector<PageFlipper>& Flippers() {
    static std::vector<PageFlipper> flippers{
        [](QWidget* window, const std::function<void(const QString&)>& lookAt) {
            for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
                const int current = stack->currentIndex();
                for (int i = 0; i < stack->count(); ++i) {
                    // The page showing now was already examined by the caller's first pass.
                    if (i == current) continue;
                    stack->setCurrentIndex(i);
                    lookAt(QStringLiteral("страница %1 %2").arg(i).arg(Describe(stack)));
                }
                // The stack goes back to its page, so the window is left as it was found and the
                // next stack is looked at from the same state.
                stack->setCurrentIndex(current);
            }
        }};
    return flippers;
}

} // namespace

// Changes nothing in the window and relies on the caller to have settled it. Gives an empty list
// when no problem is found.
QStringList WindowLayoutProblems(QWidget* window) {
    QStringList problems;
    // A window inside a work area has no place on the screen or title bar of its own; the Watcher
    // and UnreachableParts check such a window against its work area.
    if (window->isWindow()) {
        const QScreen* screen = window->screen();
        // The available part of the screen leaves out task bars and the like.
        const QRect area = screen ? screen->availableGeometry() : QRect();
        if (area.isValid() && !area.contains(window->frameGeometry()))
            problems << QStringLiteral("окно %1 выходит за экран %2")
                            .arg(RectText(window->frameGeometry()), RectText(area));
        if (const QString cut = CutTitle(window); !cut.isEmpty()) problems << cut;
    }
    const QRect inside = window->rect();
    const bool splash = window->windowType() == Qt::SplashScreen;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Visibility is asked relative to the window, so children on hidden pages are skipped.
        // Content that scrolls may lie outside by nature, and separate windows have their own
        // place.
        if (child->isWindow() || !child->isVisibleTo(window) || InScrolledArea(child, window)) continue;
        if (child->width() <= 0 || child->height() <= 0) continue;
        // A child's position is relative to its parent; mapped to the window, it can be compared
        // with the window's rectangle at any depth.
        const QRect place(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!inside.contains(place))
            problems << QStringLiteral("%1 (%2) выходит за окно (%3)")
                            .arg(Describe(child), RectText(place), RectText(inside));
        if (const QString text = TextProblem(child); !text.isEmpty())
            problems << Describe(child) + QStringLiteral(": ") + text;
        if (const auto* tree = qobject_cast<const QTreeView*>(child))
            if (const QString cut = CutColumnText(tree); !cut.isEmpty())
                problems << Describe(child) + QStringLiteral(": ") + cut;
        if (const auto* table = qobject_cast<const QTableView*>(child))
            if (const QString cut = CutTableText(table); !cut.isEmpty())
                problems << Describe(child) + QStringLiteral(": ") + cut;
        // Named by the view that owns the header, because a header seldom has a name that would
        // tell a reader where to look.
        if (const auto* header = qobject_cast<const QHeaderView*>(child))
            if (const QString cut = CutCaption(header); !cut.isEmpty())
                problems << Describe(header->parentWidget()) + QStringLiteral(": ") + cut;
        // Controls laid out side by side never cover one another (a splash's text lies over its
        // picture, a size grip over the corner, by design).
        if (const QWidget* parent = child->parentWidget();
            parent && !splash && !qobject_cast<QSizeGrip*>(child))
            for (const QObject* other : parent->children()) {
                const auto* sibling = qobject_cast<const QWidget*>(other);
                // Siblings that are hidden, empty or windows of their own cannot cover anything
                // here. Comparing siblings only is enough for rectangles, which share the parent's
                // coordinates.
                if (!sibling || sibling == child || sibling->isWindow() || !sibling->isVisibleTo(window) ||
                    qobject_cast<const QSizeGrip*>(sibling) || sibling->width() <= 0 ||
                    sibling->height() <= 0)
                    continue;
                // Each pair comes up twice, once from either side; the pointer comparison lets one
                // of the two through. Controls that merely touch do not intersect: x 0 with width
                // 100 beside x 100 is fine.
                if (child->geometry().intersects(sibling->geometry()) && child < sibling)
                    problems << QStringLiteral("%1 и %2 накрывают друг друга")
                                    .arg(Describe(child), Describe(sibling));
            }
    }
    return problems;
}

// Asks whether the user can get at the window and its buttons as they stand on the screen. Unlike
// WindowLayoutProblems, it needs the window to be shown, and otherwise returns that as the single
// finding.
QStringList UnreachableParts(QWidget* window) {
    QStringList problems;
    auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    QMdiArea* area = child ? child->mdiArea() : nullptr;
    if (!window->isVisible()) return {QStringLiteral("окно не показано")};
    const QRect shown = area ? area->viewport()->rect() : QRect();
    // A maximized sub-window fills the work area and may have its frame outside, so its frame is
    // not judged.
    if (area && !child->isMaximized() && !shown.contains(child->geometry()))
        problems << QStringLiteral("рамка окна (%1) выходит за видимую часть рабочей области (%2)")
                        .arg(RectText(child->geometry()), RectText(shown));
    // A window behind others may rightly be covered, so covered buttons are reported only for the
    // current sub-window or a window outside a work area.
    const bool inFront = !area || area->currentSubWindow() == child;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || InScrolledArea(button, window)) continue;
        // A table whose row headers take no width (hidden, or no rows) has no corner to click: Qt
        // leaves its button there with none either.
        if (qobject_cast<const QTableView*>(button->parentWidget()) && button->width() == 0) continue;
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        // The tests run from the widest fault to the narrowest and stop at the first that holds,
        // so a button appears once at most.
        if (button->width() <= 0 || button->height() <= 0 || !window->rect().contains(place))
            problems << QStringLiteral("%1 (%2) вне окна (%3)")
                            .arg(Describe(button), RectText(place), RectText(window->rect()));
        else if (area &&
                 !shown.contains(QRect(button->mapTo(area->viewport(), QPoint(0, 0)), button->size())))
            problems << QStringLiteral("%1 вне видимой части рабочей области").arg(Describe(button));
        else if (inFront && button->visibleRegion().isEmpty())
            problems << QStringLiteral("%1 не видна: закрыта или обрезана").arg(Describe(button));
    }
    return problems;
}

// Adds a flipper that stays for the rest of the process and runs after those already there. It
// should call the given function once for each page it brings up, and put the window back
// afterwards.
void AddPageFlipper(PageFlipper flipper) {
    Flippers().push_back(std::move(flipper));
}

// Shows the window if need be, examines it as it stands, then once more for each page the flippers
// bring up.
QStringList CheckWindowLayout(QWidget* window) {
    if (!window->isVisible()) window->show();
    SettleWindow(window);
    QStringList problems = WindowLayoutProblems(window);
    // Every page in turn: a page that does not show now may still be clipped.
    const auto lookAt = [&](const QString& page) {
        // A page just brought up has not been laid out yet; measured at once, it could give false
        // findings.
        SettleWindow(window);
        // A problem seen in the first pass stands in the list without a page name and is not
        // repeated. A new one gets the page's name in front.
        for (const QString& problem : WindowLayoutProblems(window))
            if (!problems.contains(problem)) problems << page + QStringLiteral(": ") + problem;
    };
    for (const PageFlipper& flip : Flippers())
        flip(window, lookAt);
    // The flippers have switched pages back, and the window is settled again before the caller
    // goes on with it.
    SettleWindow(window);
    return problems;
}

namespace {

// Sees the Show events of the whole application and checks each window once. It keeps its filter
// for as long as it exists.
class Watcher : public QObject {
public:
    Watcher() { qApp->installEventFilter(this); }

    void CheckNow(QWidget* window) {
        if (!window || !window->isVisible() || m_checked.contains(window)) return;
        // Noted before the window is settled, because settling runs events and could lead back
        // here for the same window.
        m_checked.append(window);
        SettleWindow(window);
        QStringList problems = WindowLayoutProblems(window);
        // A document window beyond the edge of its work area cannot be reached whole.
        if (auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget()); child && child->mdiArea()) {
            const QRect inside = child->mdiArea()->viewport()->rect();
            if (!child->isMaximized() && !inside.contains(child->geometry()))
                problems << QStringLiteral("окно %1 выходит за рабочую область %2")
                                .arg(RectText(child->geometry()), RectText(inside));
        }
        if (problems.isEmpty()) return;
        // ADD_FAILURE marks the test as failed but lets it run on, so later windows are checked
        // too.
        ADD_FAILURE() << "Окно «" << TitleOf(window).toStdString() << "» ("
                      << window->metaObject()->className() << ") при 1024x768:\n  "
                      << problems.join(QStringLiteral("\n  ")).toStdString();
        SaveShots(QStringLiteral("layout"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter returns false on every path, so it never keeps an event from its receiver.
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = nullptr;
        if (widget->isWindow()) {
            const Qt::WindowType type = widget->windowType();
            // Menus, drop-down lists and tool tips come and go by their own rules and are not
            // checked.
            if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) return false;
            window = widget;
        } else if (auto* child = qobject_cast<QMdiSubWindow*>(widget); child && child->widget()) {
            // A sub-window is only the frame; the document window inside it is what gets checked.
            window = child->widget();
        }
        if (!window) return false;
        // The window may be destroyed before the timer fires; the guarded pointer is then null and
        // the check is dropped.
        QPointer<QWidget> guarded(window);
        // At the Show event the window is not laid out yet, so the check waits for the next turn
        // of the event loop. With the watcher as context, a pending check is cancelled when the
        // watcher is deleted.
        QTimer::singleShot(0, this, [this, guarded] {
            if (guarded) CheckNow(guarded);
        });
        return false;
    }

private:
    // Guarded pointers turn null when their window dies, so a new window that happens to get the
    // same address is not taken for one already checked.
    QList<QPointer<QWidget>> m_checked;
};

// Returns a reference, so that LayoutWatch can set and clear the one pointer that CheckShownWindow
// reads.
Watcher*& TheWatcher() {
    static Watcher* watcher = nullptr;
    return watcher;
}

} // namespace

// Starts the watch: the new Watcher installs itself on the application, which must exist by now.
LayoutWatch::LayoutWatch() {
    TheWatcher() = new Watcher;
}

// Deleting the watcher ends its filtering; the null tells CheckShownWindow that no watch is on.
LayoutWatch::~LayoutWatch() {
    delete TheWatcher();
    TheWatcher() = nullptr;
}

// Checks at once, without waiting for the timer. Does nothing when no watch is on, or when the
// window was already checked, as the list of checked windows is the same.
void CheckShownWindow(QWidget* window) {
    if (TheWatcher()) TheWatcher()->CheckNow(window);
}

} // namespace journey
