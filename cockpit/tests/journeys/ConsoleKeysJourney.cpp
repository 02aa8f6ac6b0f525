// Every key of the console belongs to one command where the user is: in the catalog editor with a
// catalog open, in a document window with a record being added (as the administrator and as a
// seller), and F4 brings the closed catalog pane back. Two commands live at once under one key
// would cancel each other: the key would do nothing.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"

#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSet>
#include <gtest/gtest.h>

using namespace journey;

namespace {

// Whether a key given to `widget` in `context` reaches it while the focus is on `focus`, as Qt
// decides it.
bool KeyReaches(const QWidget* widget, Qt::ShortcutContext context, QWidget* focus, int depth = 0) {
    if (auto* menu = qobject_cast<const QMenu*>(widget)) {
        // A menu's items answer their keys where the menu itself stands (a menu bar, a menu).
        if (depth > 8) return false;
        for (QObject* place : menu->menuAction()->associatedObjects())
            if (auto* holder = qobject_cast<QWidget*>(place);
                holder && KeyReaches(holder, context, focus, depth + 1))
                return true;
        return false;
    }
    if (!widget->isVisible() || !widget->isEnabled()) return false;
    switch (context) {
    case Qt::ApplicationShortcut:
        return true;
    case Qt::WidgetShortcut:
        return widget == focus;
    case Qt::WidgetWithChildrenShortcut:
        for (const QWidget* at = focus; at; at = at->parentWidget()) {
            if (at == widget) return true;
            if (at->windowType() != Qt::Widget && at->windowType() != Qt::Popup &&
                at->windowType() != Qt::SubWindow)
                return false;
        }
        return false;
    case Qt::WindowShortcut:
        if (widget->window() != focus->window()) return false;
        // Inside a window of the work area only while the focus is in that window.
        for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget())
            if (auto* child = qobject_cast<const QMdiSubWindow*>(at)) return child->isAncestorOf(focus);
        return true;
    }
    return false;
}

// The commands whose keys are live now, by key: each key should name one command.
QMap<QKeySequence, QStringList> LiveKeys() {
    QWidget* focus = QApplication::focusWidget();
    QMap<QKeySequence, QStringList> keys;
    if (!focus) return keys;
    QSet<QAction*> seen;
    for (QWidget* widget : QApplication::allWidgets())
        for (QAction* action : widget->actions()) {
            if (seen.contains(action) || action->shortcut().isEmpty() || !action->isEnabled() ||
                !action->isVisible())
                continue;
            seen.insert(action);
            for (QObject* place : action->associatedObjects())
                if (auto* holder = qobject_cast<QWidget*>(place);
                    holder && KeyReaches(holder, action->shortcutContext(), focus)) {
                    keys[action->shortcut()]
                        << Plain(action->text()) + QStringLiteral(" (") + action->objectName() + u')';
                    break;
                }
        }
    return keys;
}

void ExpectOneCommandPerKey(const char* where) {
    Settle();
    const QMap<QKeySequence, QStringList> keys = LiveKeys();
    EXPECT_FALSE(keys.isEmpty()) << where;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << where << ": " << it.key().toString().toStdString() << " — "
                                        << it.value().join(QStringLiteral(", ")).toStdString();
}

TEST(ConsoleKeysJourney, EveryKeyHasOneCommandWhereTheUserIs) {
    TJourneySite site;
    {
        TJourneyConsole admin(site, S("admin"));
        QWidget* pane = admin.OpenInCatalogEditor(S("SHOP.SVR"));
        QAbstractItemView* tree = VisibleViews(pane).last();
        admin.Window()->activateWindow();
        Click(tree, FindItem(tree, {S("Справочники")}));
        tree->setFocus();
        ExpectOneCommandPerKey("в редакторе содержания");

        // A document window with a new record: its keys are the window's, the editor's wait.
        PickInCombo(pane, S("Раздел"), S("Магазин"));
        QWidget* goods = admin.Open(S("Магазин/Справочники/Товары"));
        Trigger(goods, S("Записи/Новая"));
        ExpectOneCommandPerKey("в окне документа администратора");
        // The editor's page shown again beside the document, the document worked in: Ctrl+S
        // saves the record, the catalog waits.
        PickInCombo(pane, S("Раздел"), S("Редактор содержания"));
        QAbstractItemView* grid = VisibleViews(goods).value(0);
        Click(grid, grid->currentIndex());
        ExpectOneCommandPerKey("в окне документа рядом с редактором содержания");
        EXPECT_TRUE(IsEnabled(admin.Window(), S("Записи/Сохранить")));
        EXPECT_FALSE(IsEnabled(admin.Window(), S("Редактор содержания/Сохранить")));

        // The pane beside the work area: the window the user works in is where the focus is.
        Trigger(pane, S("Размещение/Левая панель"));
        Click(tree, FindItem(tree, {S("Справочники")}));
        tree->setFocus();
        ExpectOneCommandPerKey("в редакторе содержания у левого края");
        EXPECT_TRUE(IsEnabled(admin.Window(), S("Редактор содержания/Сохранить")));
        EXPECT_FALSE(IsEnabled(admin.Window(), S("Записи/Сохранить")));
        Click(grid, grid->currentIndex());
        grid->setFocus();
        ExpectOneCommandPerKey("в окне документа рядом с панелью у левого края");
        EXPECT_TRUE(IsEnabled(admin.Window(), S("Записи/Сохранить")));
        EXPECT_FALSE(IsEnabled(admin.Window(), S("Редактор содержания/Сохранить")));
        Trigger(pane, S("Размещение/В рабочей области"));
        // The new record is not kept.
        InModal([](QWidget* question) { Press(question, S("Нет")); }, [&] { admin.Close(goods); });
    }
    {
        TJourneyConsole seller(site, S("ivanova"));
        PickInCombo(seller.Window(), S("Раздел"), S("Магазин"));
        QWidget* goods = seller.Open(S("Магазин/Справочники/Товары"));
        ExpectOneCommandPerKey("в окне документа продавца");

        // The pane closed, F4 brings it back wherever the focus is in the document.
        QWidget* pane = WaitForWindow(S("Содержание"));
        CloseWindow(pane->parentWidget());
        Settle();
        ASSERT_FALSE(pane->isVisible());
        PressKeys(goods, QKeySequence(Qt::Key_F4));
        EXPECT_TRUE(WaitUntil([&] { return pane->isVisible(); })) << "F4 не открыла панель содержания";
    }
}

} // namespace
