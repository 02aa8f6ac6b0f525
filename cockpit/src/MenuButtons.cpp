/*
 * Sets tool buttons whose action has a menu to InstantPopup, once at the call and again after an
 * action joins the bar or changes. The watcher is a child of the bar, so it lives as long as the
 * bar and the caller keeps nothing.
 */
#include "MenuButtons.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

void ApplyInstantPopup(QToolBar* bar) {
    for (QToolButton* button : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QAction* action = button->defaultAction();
        if (action && action->menu<QMenu*>() && button->popupMode() != QToolButton::InstantPopup)
            button->setPopupMode(QToolButton::InstantPopup);
    }
}

const QString WatcherName = QStringLiteral("MenuButtonsWatcher");

// The bar makes a button for an action as the action joins it: the buttons are looked at once
// the bar has made them.
class TMenuButtonsWatcher : public QObject {
public:
    explicit TMenuButtonsWatcher(QToolBar* bar) : QObject(bar) {
        setObjectName(WatcherName);
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // ActionChanged matters too: an action may get its menu after its button was made.
        if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged) {
            QPointer<QToolBar> bar = qobject_cast<QToolBar*>(watched);
            QMetaObject::invokeMethod(
                this,
                [bar] {
                    if (bar) ApplyInstantPopup(bar);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void OpenMenusOnClick(QToolBar* bar) {
    if (!bar) return;
    ApplyInstantPopup(bar);
    // The watcher is found by its name, so repeated calls for one bar install a single event
    // filter.
    if (!bar->findChild<QObject*>(WatcherName, Qt::FindDirectChildrenOnly)) new TMenuButtonsWatcher(bar);
}
