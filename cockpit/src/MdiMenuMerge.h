#pragma once
// The menus of the active document window in the console's menu bar. A document window that is
// a child of the work area hides its own main menu bar, so its menus join the console's while it
// is the active window and leave it when another window becomes active or it closes:
// - a menu whose title the console's bar has too ("Правка") shows the window's items after the
//   console's own, past a separator, each standing for the window's item (its text, state and
//   sub-menu; choosing it triggers the window's item);
// - every other menu stands in the console's bar before its "Окна" menu, in the window's order,
//   and opens the window's own menu, so what the window puts into it as it opens shows there.
// Nothing of the window becomes a link of the console's bars: the console's layout file never
// records a merged menu. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class TMdiMenuMerge : public QObject {
    Q_OBJECT
public:
    // `bar` is the console's menu bar; the merged menus go before the action `windowMenu` answers
    // (the "Окна" menu's in the bar, asked at each merge: the bars' layout may remake it), or at
    // the end when it answers nullptr.
    TMdiMenuMerge(QMenuBar* bar, std::function<QAction*()> windowMenu, QObject* owner = nullptr);
    ~TMdiMenuMerge() override;

    // The menus of `form` (the content of the active child window; nullptr: none is active)
    // join the bar in place of those merged before.
    void Merge(QWidget* form);
    // Takes the merged menus out of the bar.
    void Unmerge();
    // The window whose menus are in the bar now.
    QWidget* MergedForm() const { return m_form; }

    // The hidden main menu bar of a document window, whose menus the console shows for it;
    // nullptr when the window has none.
    static QMenuBar* FormMenuBar(QWidget* form);

private:
    // A console menu that shows a window's items after its own.
    struct TSharedMenu {
        QPointer<QMenu> console;
        QPointer<QMenu> form;
        QList<QAction*> shown; // the separator and the stand-ins now in the console's menu
        QMetaObject::Connection opening;
    };

    void MirrorTopLevel(QAction* formAction, QAction* standIn);
    void FillSharedMenu(TSharedMenu& shared);
    static void ClearShown(TSharedMenu& shared);

    QPointer<QMenuBar> m_bar;
    std::function<QAction*()> m_windowMenu;
    QPointer<QWidget> m_form;
    QList<QAction*> m_topLevel; // stand-ins in the console's bar, owned here
    QList<TSharedMenu> m_shared;
    QList<QMetaObject::Connection> m_watches;
};
