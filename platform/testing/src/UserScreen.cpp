#include "testing/UserScreen.h"

#include "testing/JourneyRecord.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QWidgetAction>

#include <limits>

namespace journey {

namespace {

// The windows in the order they were shown, so the last one shown is known without an active
// window (the offscreen platform activates windows only when asked).
QList<QPointer<QWidget>>& ShownOrder() {
    static QList<QPointer<QWidget>> order;
    return order;
}

class ShowTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                auto& order = ShownOrder();
                order.removeIf([widget](const QPointer<QWidget>& w) { return w.isNull() || w == widget; });
                order.append(widget);
            }
        }
        return false;
    }
};

} // namespace

void TrackWindows() {
    static ShowTracker* tracker = [] {
        auto* t = new ShowTracker;
        qApp->installEventFilter(t);
        return t;
    }();
    (void)tracker;
}

namespace {

bool IsInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QCheckBox*>(w);
}

// An input inside another input (a combo box's line edit, a spin box's) is that input's part.
bool IsPartOfInput(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (IsInput(p)) return true;
    return false;
}

QRect PlaceIn(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

QString LabelPlain(const QString& text) {
    QString plain = Plain(text);
    while (plain.endsWith(u':') || plain.endsWith(u'*'))
        plain.chop(1);
    return plain.trimmed();
}

// A command and the way to it: the menu titles before it, and whether each menu on the way shows
// (an item of a hidden sub-menu is out of the user's reach even when the item itself shows).
struct TCommand {
    QStringList at;
    QAction* action;
    bool wayShown;
};

void CollectMenu(QMenu* menu, const QStringList& path, bool wayShown, QList<TCommand>& out, int depth) {
    if (!menu || depth > 8) return;
    // A menu filled as it opens (aboutToShow) is filled as a user would have it.
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const QStringList at = path + QStringList{Plain(action->text())};
        out.append({at, action, wayShown});
        if (action->menu()) CollectMenu(action->menu(), at, wayShown && action->isVisible(), out, depth + 1);
    }
}

// The window of a work area that `widget` stands in (the content of its child window), else its
// top-level window: bars inside a document window belong to that window, not to the main
// window around it.
QWidget* BarOwner(QWidget* widget) {
    for (QWidget* p = widget; p; p = p->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(p->parentWidget()); child && child->widget() == p)
            return p;
        if (p->isWindow()) return p;
    }
    return widget;
}

// Whether the user sees `widget` now: shown on the screen with some of it not covered or cut
// away by the edges of the windows around it.
bool ShownToUser(const QWidget* widget) {
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

void CollectBar(QWidget* bar, bool shown, QList<TCommand>& out) {
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        const QStringList at{Plain(action->text())};
        out.append({at, action, shown});
        if (action->menu()) CollectMenu(action->menu(), at, shown && action->isVisible(), out, 1);
    }
}

// The places a user finds commands of `window` in: the window itself, and for the content of a
// work area's child window the main window around it too (its menu bar is where the child's
// menus join while the child is the active one).
QList<QWidget*> CommandPlaces(QWidget* window) {
    QList<QWidget*> places{window};
    for (QWidget* p = window->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QMainWindow*>(p) && BarOwner(p) == p) places.append(p);
    return places;
}

// Every command of `window` with the way to it: the menu bars and tool bars of its places (a bar
// the user does not see leaves its commands out of reach: a document window's own menu bar is
// hidden while the window is a child of the work area), and the commands the places answer by a
// key. Bars of other document windows inside a main window are theirs, not the main window's.
QList<TCommand> CommandPaths(QWidget* window) {
    QList<TCommand> commands;
    for (QWidget* place : CommandPlaces(window)) {
        for (QMenuBar* bar : place->findChildren<QMenuBar*>())
            if (BarOwner(bar) == place) CollectBar(bar, ShownToUser(bar), commands);
        for (QToolBar* bar : place->findChildren<QToolBar*>())
            if (BarOwner(bar) == place) CollectBar(bar, ShownToUser(bar), commands);
        for (QAction* action : place->actions())
            if (!action->isSeparator() && !action->shortcut().isEmpty())
                commands.append({QStringList{Plain(action->text())}, action, true});
    }
    return commands;
}

// A control of a shown window that the user can reach: scrolled into its scroll area's view as
// the user scrolls to it, and then not cut away to nothing by the edges of its window or of the
// work area its window stands in. Fails naming `what`.
void RequireReachable(QWidget* window, QWidget* control, const QString& what) {
    if (!window->isVisible()) return;
    for (QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(control);
    if (control->visibleRegion().isEmpty())
        Fail(QStringLiteral("%1 — вне видимой части окна или рабочей области (размер %2×%3)")
                 .arg(what)
                 .arg(control->width())
                 .arg(control->height()),
             window);
}

// A user works in a document window of a work area after a click on it: it becomes the active
// one, and its menus join the main window's.
void BringToFront(QWidget* window) {
    auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!child || child->widget() != window || !child->mdiArea()) return;
    if (child->mdiArea()->activeSubWindow() == child) return;
    child->mdiArea()->setActiveSubWindow(child);
    QCoreApplication::processEvents();
}

void AddText(QStringList& texts, const QString& text) {
    const QString plain = Plain(text);
    if (!plain.isEmpty() && !texts.contains(plain)) texts << plain;
}

} // namespace

namespace {

int& QuietProbes() {
    static int probes = 0;
    return probes;
}

} // namespace

TQuietProbe::TQuietProbe() {
    ++QuietProbes();
}

TQuietProbe::~TQuietProbe() {
    --QuietProbes();
}

bool TQuietProbe::Active() {
    return QuietProbes() > 0;
}

TStepFailed::TStepFailed(const QString& text) : std::runtime_error(text.toStdString()) {
    if (!TQuietProbe::Active()) SaveFailureShots();
}

QString TStepFailed::Text() const {
    return QString::fromUtf8(what());
}

void Fail(const QString& what, QWidget* window) {
    QString text = what;
    if (window) {
        const QStringList seen = VisibleTexts(window);
        text += QStringLiteral("\nОкно «%1» показывает: %2")
                    .arg(TitleOf(window), seen.join(QStringLiteral(" · ")));
    }
    throw TStepFailed(text);
}

QString Plain(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    const qsizetype tab = text.indexOf(u'\t');
    const QString shown = tab >= 0 ? text.left(tab) : text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == u'&') {
            if (i + 1 < shown.size() && shown[i + 1] == u'&') {
                plain += u'&';
                ++i;
            }
            continue;
        }
        plain += shown[i];
    }
    return plain.trimmed();
}

bool WaitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition()) return true;
        if (clock.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
}

void Settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QWidget* ActiveWindow() {
    TrackWindows();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    const auto& order = ShownOrder();
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        if (*it && (*it)->isVisible() && (*it)->windowType() != Qt::Popup &&
            (*it)->windowType() != Qt::ToolTip)
            return *it;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w;
    return nullptr;
}

QList<QWidget*> VisibleWindows() {
    QList<QWidget*> windows;
    if (QWidget* active = ActiveWindow()) windows << active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !windows.contains(w) && w->windowType() != Qt::ToolTip) windows << w;
    return windows;
}

QList<QWidget*> TitledWindows() {
    QList<QWidget*> windows;
    for (QWidget* top : VisibleWindows()) {
        if (top->windowType() == Qt::Popup) continue;
        windows << top;
        for (QMdiArea* area : top->findChildren<QMdiArea*>())
            for (QMdiSubWindow* child : area->subWindowList())
                if (child->isVisible() && child->widget()) windows << child->widget();
    }
    return windows;
}

QWidget* OwnerWindow(QWidget* control) {
    for (QWidget* p = control; p; p = p->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(p->parentWidget()); child && child->widget() == p)
            return p;
        if (p->isWindow()) return p;
    }
    return control;
}

QString TitleOf(const QWidget* window) {
    if (!window) return QString();
    if (const auto* child = qobject_cast<const QMdiSubWindow*>(window->parentWidget()))
        return Plain(child->windowTitle());
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    return Plain(title);
}

QWidget* WaitForWindow(const QString& title, int ms) {
    QWidget* found = nullptr;
    const auto look = [&] {
        // The exact title first, then one that begins with it ("Товары - Обзор").
        for (QWidget* w : TitledWindows())
            if (TitleOf(w) == title) return (found = w) != nullptr;
        for (QWidget* w : TitledWindows())
            if (TitleOf(w).startsWith(title)) return (found = w) != nullptr;
        return false;
    };
    if (WaitUntil(look, ms)) return found;
    QStringList titles;
    for (QWidget* w : TitledWindows())
        titles << QStringLiteral("«%1»").arg(TitleOf(w));
    Fail(QStringLiteral("Нет окна «%1». Открыты окна: %2").arg(title, titles.join(QStringLiteral(", "))),
         ActiveWindow());
}

QStringList VisibleTexts(QWidget* window) {
    QStringList texts;
    if (!window) return texts;
    AddText(texts, TitleOf(window));
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (const auto* label = qobject_cast<QLabel*>(w))
            AddText(texts, label->text());
        else if (const auto* button = qobject_cast<QAbstractButton*>(w))
            AddText(texts, button->text().isEmpty() ? button->toolTip() : button->text());
        else if (const auto* group = qobject_cast<QGroupBox*>(w))
            AddText(texts, group->title());
        else if (const auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                AddText(texts, tabs->tabText(i));
        } else if (const auto* edit = qobject_cast<QLineEdit*>(w); edit && !IsPartOfInput(edit))
            AddText(texts, edit->text());
    }
    // The window's own menus and bars; an MDI child's main window's commands would drown them.
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* action : bar->actions())
            if (action->isVisible()) AddText(texts, action->text());
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->isVisibleTo(window))
            for (QAction* action : bar->actions())
                if (action->isVisible() && !action->isSeparator()) AddText(texts, action->text());
    return texts;
}

QList<QAction*> Actions(QWidget* window) {
    QList<QAction*> actions;
    for (const TCommand& command : CommandPaths(window))
        if (command.wayShown && !actions.contains(command.action)) actions << command.action;
    return actions;
}

static QAction* FindActionNow(QWidget* window, const QString& path) {
    const QStringList wanted = path.split(u'/');
    const QList<TCommand> commands = CommandPaths(window);
    QAction* hidden = nullptr;
    const TCommand* outOfReach = nullptr;
    for (const TCommand& command : commands) {
        if (command.at.size() < wanted.size()) continue;
        // The last segments of its path are the wanted ones: "Правка/Найти..." finds the item
        // whichever bar holds the menu "Правка".
        if (command.at.mid(command.at.size() - wanted.size()) != wanted) continue;
        if (!command.wayShown) {
            outOfReach = &command;
            continue;
        }
        if (command.action->isVisible()) return command.action;
        hidden = command.action;
    }
    if (hidden) return hidden;
    QStringList seen;
    for (const TCommand& command : commands)
        if (command.wayShown && command.action->isVisible() && !command.at.join(u'/').isEmpty())
            seen << command.at.join(u'/');
    seen.removeDuplicates();
    if (outOfReach)
        Fail(QStringLiteral("Команда «%1» окна «%2» недоступна пользователю: путь «%3» в меню или панели, "
                            "которых не видно. Видны: %4")
                 .arg(path, TitleOf(window), outOfReach->at.join(u'/'), seen.join(QStringLiteral(" · "))));
    Fail(QStringLiteral("Нет команды «%1» в окне «%2». Есть: %3")
             .arg(path, TitleOf(window), seen.join(QStringLiteral(" · "))));
}

static QAbstractButton* FindButtonNow(QWidget* window, const QString& caption) {
    QAbstractButton* hidden = nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const QString text =
            Plain(button->text()).isEmpty() ? Plain(button->toolTip()) : Plain(button->text());
        if (text != caption) continue;
        if (button->isVisibleTo(window)) {
            RequireReachable(window, button, QStringLiteral("Кнопка «%1»").arg(caption));
            return button;
        }
        hidden = button;
    }
    if (hidden) Fail(QStringLiteral("Кнопка «%1» не видна").arg(caption), window);
    Fail(QStringLiteral("Нет кнопки «%1»").arg(caption), window);
}

static QWidget* FindFieldNow(QWidget* window, const QString& label) {
    const QString wanted = LabelPlain(label);
    // A check box or a group box carries its own caption.
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        if (box->isVisibleTo(window) && LabelPlain(box->text()) == wanted) return box;
    QList<QLabel*> labels;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window) && LabelPlain(l->text()) == wanted) labels << l;
    for (QLabel* l : labels) {
        if (QWidget* buddy = l->buddy(); buddy && buddy->isVisibleTo(window)) return buddy;
        // A form layout's row.
        if (QWidget* parent = l->parentWidget())
            for (QFormLayout* form : parent->findChildren<QFormLayout*>()) {
                int row = -1;
                QFormLayout::ItemRole role;
                form->getWidgetPosition(l, &row, &role);
                if (row < 0 || role != QFormLayout::LabelRole) continue;
                if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole)) {
                    if (QWidget* field = item->widget()) {
                        if (IsInput(field)) return field;
                        for (QWidget* inner : field->findChildren<QWidget*>())
                            if (IsInput(inner) && !IsPartOfInput(inner)) return inner;
                    }
                }
            }
    }
    // The nearest input right of the label on its line, else the nearest below it.
    QList<QWidget*> inputs;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window) && IsInput(w) && !IsPartOfInput(w)) inputs << w;
    for (QLabel* l : labels) {
        const QRect at = PlaceIn(l, window);
        QWidget* best = nullptr;
        int bestDistance = std::numeric_limits<int>::max();
        for (QWidget* input : inputs) {
            const QRect place = PlaceIn(input, window);
            if (place.left() < at.right() - 2 || place.bottom() < at.top() || place.top() > at.bottom())
                continue;
            const int distance = place.left() - at.right();
            if (distance < bestDistance) best = input, bestDistance = distance;
        }
        if (best) return best;
        for (QWidget* input : inputs) {
            const QRect place = PlaceIn(input, window);
            if (place.top() < at.bottom() - 2 || place.right() < at.left() || place.left() > at.right() + 40)
                continue;
            const int distance = place.top() - at.bottom();
            if (distance < bestDistance) best = input, bestDistance = distance;
        }
        if (best) return best;
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        if (group->isVisibleTo(window) && LabelPlain(group->title()) == wanted) return group;
    Fail(labels.isEmpty() ? QStringLiteral("Нет поля «%1»").arg(label)
                          : QStringLiteral("У надписи «%1» нет поля ввода").arg(label),
         window);
}

QAction* FindAction(QWidget* window, const QString& path) {
    BringToFront(window);
    return Awaited([&] { return FindActionNow(window, path); });
}

QAbstractButton* FindButton(QWidget* window, const QString& caption) {
    return Awaited([&] { return FindButtonNow(window, caption); });
}

QWidget* FindField(QWidget* window, const QString& label) {
    return Awaited([&] {
        QWidget* field = FindFieldNow(window, label);
        RequireReachable(window, field, QStringLiteral("Поле «%1»").arg(label));
        return field;
    });
}

} // namespace journey
