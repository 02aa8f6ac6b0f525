#pragma once
// The browser window's actions: its menus and the console actions it takes itself.
//
// The menus are "Журналы", "Правка", "Вид" and "Сервис". The console's actions reach the window
// through its event handler; the window takes some itself (loading, deleting marked rows,
// filters, printing, saving with its details) and leaves the rest to the console. The menus'
// actions are shown and enabled by the current grid, its rows and the user's rights.

#include "formrun/MDBrowserJournals.h"
#include "formrun/MDGridMenu.h"

#include <corelib/ConsoleActions.h>

#include <QString>
#include <map>

class QAction;
class TBarSubItem;
class TfrmMDBrowser;
class TQzDBGrid;

class TMDBrowserActions {
public:
    explicit TMDBrowserActions(TfrmMDBrowser& browser);
    ~TMDBrowserActions();
    TMDBrowserActions(const TMDBrowserActions&) = delete;
    TMDBrowserActions& operator=(const TMDBrowserActions&) = delete;

    // The menus and their actions, the record actions and the grid commands of "Вид".
    void BuildMenus();
    // The console's action before and after the event handler runs it; `allow` cleared when the
    // window took it itself.
    void BeforeActionExecute(TConsoleAction action, bool& allow);
    void AfterActionExecute(TConsoleAction action);
    // The visibility and enabled state of the browser's actions.
    void UpdatePopupMenu();
    // What a grid's menu offers: the record commands, the modal window's own ones, and "Вид".
    TMDGridMenuCommands GridMenuCommands();
    QAction* JournalAction(TMDJournalCommand command) const { return m_journalActions[command]; }
    TBarSubItem* JournalMenu() const noexcept { return m_journalMenu; }
    TBarSubItem* EditMenu() const noexcept { return m_editMenu; }
    TBarSubItem* ViewMenu() const noexcept { return m_viewMenu; }
    TBarSubItem* ServiceMenu() const noexcept { return m_serviceMenu; }
    // The actions of the menus by name ("actFindReplace", "actNewRecord", ...); nullptr for none.
    QAction* BrowserAction(const QString& name) const;
    // `action` found by BrowserAction under `name` (names ignore case).
    void NameAction(const QString& name, QAction* action);
    // A command of `menu`: its action named `name` (found by BrowserAction) and its button
    // "Menu_" + the name without "act".
    QAction* AddMenuCommand(TBarSubItem* menu, const char* name, const char* caption, bool checkable,
                            bool beginGroup);

private:
    // The save of the console's actSaveData: the master's one apply with its details' rows.
    void ApplyMaster();
    void CheckEditTab();
    void DeleteMarkedRows(TQzDBGrid& grid);
    void FilterByFocusedValue();
    void ClearCurrentFilter();
    void AskLoadOptions();
    void PrintGrid(bool preview);
    void PromptSaveAs();

    TfrmMDBrowser& m_browser;
    TBarSubItem* m_journalMenu = nullptr;
    TBarSubItem* m_editMenu = nullptr;
    TBarSubItem* m_viewMenu = nullptr;
    TBarSubItem* m_serviceMenu = nullptr;
    QAction* m_journalActions[MDJournalCommandCount] = {};
    std::map<QString, QAction*> m_namedActions;
};
