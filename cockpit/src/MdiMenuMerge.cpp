#include "MdiMenuMerge.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <utility>

namespace {

// A menu title as the user reads it: "&Правка" and "Правка" are one title.
QString PlainTitle(const QString& text) {
    QString plain = text;
    // A doubled "&&" is a literal ampersand, so it is parked as \x01 while the single marks go:
    // "R&&D &Plan" becomes "R\x01D Plan", then "R&D Plan".
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(u'&');
    plain.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return plain.trimmed();
}

// Whether `widget` stands in `form` itself, not in a window of its own inside it.
bool InFormItself(const QWidget* widget, const QWidget* form) {
    // The walk stops before testing `form`, so `form` may be a window itself; only `widget` and
    // the parents between the two count.
    for (const QWidget* p = widget; p && p != form; p = p->parentWidget())
        if (p->isWindow()) return false;
    return true;
}

// Watches the form's menu bar: shown or hidden later (the bar style of a window is applied when
// it shows, after it may have become the active one), the merge follows.
class TBarVisibilityWatch : public QObject {
public:
    static constexpr const char* Name = "MdiMenuMergeWatch";
    TBarVisibilityWatch(QMenuBar* bar, TMdiMenuMerge* merge) : QObject(bar), m_merge(merge) {
        setObjectName(QString::fromLatin1(Name));
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent) && m_merge) {
            if (QWidget* form = m_merge->MergedForm();
                form && form->isAncestorOf(static_cast<QWidget*>(watched)))
                QMetaObject::invokeMethod(
                    m_merge,
                    [merge = m_merge, form = QPointer<QWidget>(form)] {
                        // The call is queued, so by now either object may be gone or another
                        // window merged; only a form that is still the merged one is merged again.
                        if (merge && form && merge->MergedForm() == form) merge->Merge(form);
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<TMdiMenuMerge> m_merge;
};

} // namespace

TMdiMenuMerge::TMdiMenuMerge(QMenuBar* bar, std::function<QAction*()> windowMenu, QObject* owner)
    : QObject(owner), m_bar(bar), m_windowMenu(std::move(windowMenu)) {}

TMdiMenuMerge::~TMdiMenuMerge() {
    Unmerge();
}

QMenuBar* TMdiMenuMerge::FormMenuBar(QWidget* form) {
    if (!form) return nullptr;
    for (QMenuBar* bar : form->findChildren<QMenuBar*>())
        if (InFormItself(bar, form)) return bar;
    return nullptr;
}

void TMdiMenuMerge::Merge(QWidget* form) {
    Unmerge();
    // Set before the early returns: a window whose bar is visible counts as merged too, and the
    // watch needs that to merge it once the bar hides.
    m_form = form;
    QMenuBar* formBar = FormMenuBar(form);
    if (!formBar || !m_bar) return;
    if (!formBar->findChild<QObject*>(QString::fromLatin1(TBarVisibilityWatch::Name),
                                      Qt::FindDirectChildrenOnly))
        new TBarVisibilityWatch(formBar, this);
    // A bar the window shows itself needs no stand-ins.
    if (!formBar->isHidden()) return;
    // When the window goes, its menus go with it.
    m_watches << connect(form, &QObject::destroyed, this, [this] { Unmerge(); });
    const QList<QAction*> consoleMenus = m_bar->actions();
    QAction* before = m_windowMenu ? m_windowMenu() : nullptr;
    // An action outside the bar marks no place in it; with nullptr insertAction appends.
    if (before && !consoleMenus.contains(before)) before = nullptr;
    for (QAction* formAction : formBar->actions()) {
        auto* formMenu = formAction->menu<QMenu*>();
        if (!formMenu) continue;
        const QString title = PlainTitle(formAction->text());
        QMenu* consoleMenu = nullptr;
        for (QAction* consoleAction : consoleMenus)
            if (consoleAction->menu<QMenu*>() && PlainTitle(consoleAction->text()) == title)
                consoleMenu = consoleAction->menu<QMenu*>();
        if (consoleMenu) {
            TSharedMenu shared{consoleMenu, formMenu, {}, {}};
            m_shared.append(shared);
            const qsizetype index = m_shared.size() - 1;
            // The handler finds its entry by menu instead of holding a reference, since a later
            // append may move the list's elements.
            m_shared[index].opening = connect(consoleMenu, &QMenu::aboutToShow, this, [this, consoleMenu] {
                for (TSharedMenu& each : m_shared)
                    if (each.console == consoleMenu) FillSharedMenu(each);
            });
            continue;
        }
        auto* standIn = new QAction(formAction->text(), this);
        standIn->setObjectName(QStringLiteral("Merged_") + formAction->objectName());
        standIn->setMenu(formMenu);
        MirrorTopLevel(formAction, standIn);
        m_watches << connect(formAction, &QAction::changed, standIn,
                             [this, formAction, standIn] { MirrorTopLevel(formAction, standIn); });
        m_bar->insertAction(before, standIn);
        m_topLevel << standIn;
    }
}

void TMdiMenuMerge::MirrorTopLevel(QAction* formAction, QAction* standIn) {
    standIn->setText(formAction->text());
    standIn->setVisible(formAction->isVisible());
    standIn->setEnabled(formAction->isEnabled());
}

void TMdiMenuMerge::ClearShown(TSharedMenu& shared) {
    for (QAction* action : shared.shown) {
        if (shared.console) shared.console->removeAction(action);
        delete action;
    }
    shared.shown.clear();
}

void TMdiMenuMerge::FillSharedMenu(TSharedMenu& shared) {
    ClearShown(shared);
    if (!shared.console || !shared.form) return;
    // The window fills its menu as it opens; its items are read after that.
    Q_EMIT shared.form->aboutToShow();
    QList<QAction*> standIns;
    for (QAction* formItem : shared.form->actions()) {
        auto* standIn = new QAction(formItem->text(), shared.console);
        standIn->setSeparator(formItem->isSeparator());
        standIn->setVisible(formItem->isVisible());
        standIn->setEnabled(formItem->isEnabled());
        standIn->setCheckable(formItem->isCheckable());
        standIn->setChecked(formItem->isChecked());
        standIn->setIcon(formItem->icon());
        standIn->setToolTip(formItem->toolTip());
        if (auto* subMenu = formItem->menu<QMenu*>()) standIn->setMenu(subMenu);
        const QPointer<QAction> target(formItem);
        // Copying the checked state above cannot set off the window's item, as setChecked does not
        // emit triggered.
        connect(standIn, &QAction::triggered, formItem, [target] {
            if (target) target->trigger();
        });
        standIns << standIn;
    }
    // With no items there is no lone separator at the end of the console's menu.
    if (standIns.isEmpty()) return;
    auto* separator = new QAction(shared.console);
    separator->setSeparator(true);
    shared.shown << separator << standIns;
    shared.console->addActions(shared.shown);
}

void TMdiMenuMerge::Unmerge() {
    for (const QMetaObject::Connection& watch : m_watches)
        disconnect(watch);
    m_watches.clear();
    for (TSharedMenu& shared : m_shared) {
        // Without this each merge would leave one more handler on the console's menu.
        disconnect(shared.opening);
        ClearShown(shared);
    }
    m_shared.clear();
    for (QAction* standIn : m_topLevel) {
        if (m_bar) m_bar->removeAction(standIn);
        delete standIn;
    }
    m_topLevel.clear();
    m_form = nullptr;
}
