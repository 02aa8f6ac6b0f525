#pragma once
// The menu a right click opens over a grid of a forms window: the record commands the user may
// run on the grid's rows ("Новая", "Удалить", "Обновить", "Найти..." as the window offers
// them), then the window's view commands of "Вид" ("Фильтр таблицы" … "Печать...").
//
// In a document window of the console the record commands are the console's own actions, shown
// and enabled as the console shows them for the active window: a role that may not add rows
// does not see "Новая" here either. A modal window, whose state the console's actions do not
// follow, offers its own commands where it has them and runs the others through its event
// handler.

#include <corelib/ConsoleActions.h>

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;
class TfmConsoleFormBase;
class TQzDBGrid;
class TQzFormEventHandler;

struct TMDGridMenuCommands {
    // The record commands, in the menu's order.
    std::vector<TConsoleAction> records;
    // The window's own command that stands for a record command in a modal window; nullptr: the
    // event handler runs it there.
    std::function<QAction*(TConsoleAction)> modalCommand;
    // The window's event handler, and whether its rows are open (a modal window's handler
    // commands are enabled only then).
    std::function<TQzFormEventHandler*()> handler;
    std::function<bool()> rowsOpen;
    // Brings the window's own commands up to date as the menu opens.
    std::function<void()> update;
    // The view commands of the window, in the menu's order.
    std::function<QList<QAction*>()> viewCommands;
};

class TMDGridMenu {
public:
    TMDGridMenu(TfmConsoleFormBase& form, TMDGridMenuCommands commands);
    ~TMDGridMenu();
    TMDGridMenu(const TMDGridMenu&) = delete;
    TMDGridMenu& operator=(const TMDGridMenu&) = delete;

    // A right click on `grid` opens the menu where it was made.
    void Attach(TQzDBGrid* grid);
    QMenu* Menu() const { return m_menu.get(); }

private:
    // The menu's items for the window's state now (filled each time it opens).
    void Fill();
    QAction* HandlerCommand(TConsoleAction action);

    TfmConsoleFormBase& m_form;
    TMDGridMenuCommands m_commands;
    std::unique_ptr<QMenu> m_menu;
};
