// The active document window's menus in the console's menu bar: a menu the console has too shows
// the window's items after its own, the others stand before "Окна"; choosing a merged item runs
// the window's command; another window, none, or the window's end puts the bar back as it was.

#include "MdiMenuMerge.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QStringList Titles(const QList<QAction*>& actions) {
    QStringList titles;
    for (QAction* action : actions)
        if (action->isSeparator())
            titles << QStringLiteral("-");
        else if (action->isVisible())
            titles << action->text();
    return titles;
}

// A document window with its own hidden menu bar, as a child of the work area has it.
struct DocumentWindow {
    QWidget* form = new QWidget;
    QMenuBar* bar = new QMenuBar;
    QMenu* edit = new QMenu(S("Правка"), form);
    QMenu* view = new QMenu(S("Вид"), form);
    QMenu* journals = new QMenu(S("Журналы"), form);
    QAction* find = edit->addAction(S("Найти и Заменить..."));
    QAction* columns = view->addAction(S("Настроить колонки..."));
    int found = 0;
    DocumentWindow() {
        auto* layout = new QVBoxLayout(form);
        layout->setMenuBar(bar);
        bar->addMenu(journals);
        bar->addMenu(edit);
        bar->addMenu(view);
        bar->hide();
        QObject::connect(find, &QAction::triggered, [this] { ++found; });
    }
};

struct Console {
    QMainWindow main;
    QMenu* consoleMenu = main.menuBar()->addMenu(S("&Консоль"));
    QMenu* edit = main.menuBar()->addMenu(S("&Правка"));
    QAction* copy = edit->addAction(S("Копировать"));
    QAction* windows = main.menuBar()->addMenu(S("&Окна"))->menuAction();
    QAction* help = main.menuBar()->addMenu(S("&Справка"))->menuAction();
    TMdiMenuMerge merge{main.menuBar(), [this] { return windows; }};
};

TEST(MdiMenuMerge, TheActiveWindowsMenusJoinTheBarAndLeaveItAgain) {
    Console console;
    DocumentWindow document;
    const QStringList before = Titles(console.main.menuBar()->actions());
    console.merge.Merge(document.form);
    EXPECT_EQ(Titles(console.main.menuBar()->actions()),
              (QStringList{S("&Консоль"), S("&Правка"), S("Журналы"), S("Вид"), S("&Окна"), S("&Справка")}));
    // The window's "Вид" opens the window's own menu.
    QAction* view = console.main.menuBar()->actions().at(3);
    EXPECT_EQ(view->menu<QMenu*>(), document.view);
    // "Правка" shows the console's items, then the window's.
    Q_EMIT console.edit->aboutToShow();
    EXPECT_EQ(Titles(console.edit->actions()),
              (QStringList{S("Копировать"), S("-"), S("Найти и Заменить...")}));
    console.edit->actions().last()->trigger();
    EXPECT_EQ(document.found, 1);
    // Opened again, the items are read again, not added twice; a disabled item stays disabled.
    document.find->setEnabled(false);
    Q_EMIT console.edit->aboutToShow();
    EXPECT_EQ(Titles(console.edit->actions()),
              (QStringList{S("Копировать"), S("-"), S("Найти и Заменить...")}));
    EXPECT_FALSE(console.edit->actions().last()->isEnabled());
    // A menu the window hides leaves the bar too.
    document.journals->menuAction()->setVisible(false);
    EXPECT_EQ(Titles(console.main.menuBar()->actions()),
              (QStringList{S("&Консоль"), S("&Правка"), S("Вид"), S("&Окна"), S("&Справка")}));

    console.merge.Merge(nullptr);
    EXPECT_EQ(Titles(console.main.menuBar()->actions()), before);
    EXPECT_EQ(Titles(console.edit->actions()), QStringList{S("Копировать")});
    delete document.form;
}

TEST(MdiMenuMerge, AWindowThatGoesTakesItsMenusAlong) {
    Console console;
    auto* document = new DocumentWindow;
    console.merge.Merge(document->form);
    Q_EMIT console.edit->aboutToShow();
    delete document->form;
    delete document;
    EXPECT_EQ(Titles(console.main.menuBar()->actions()),
              (QStringList{S("&Консоль"), S("&Правка"), S("&Окна"), S("&Справка")}));
    EXPECT_EQ(Titles(console.edit->actions()), QStringList{S("Копировать")});
    EXPECT_EQ(console.merge.MergedForm(), nullptr);
}

TEST(MdiMenuMerge, AWindowThatShowsItsOwnBarMergesNothing) {
    Console console;
    DocumentWindow document;
    document.bar->show();
    console.merge.Merge(document.form);
    EXPECT_EQ(Titles(console.main.menuBar()->actions()),
              (QStringList{S("&Консоль"), S("&Правка"), S("&Окна"), S("&Справка")}));
    delete document.form;
}

} // namespace
