#pragma once
// The actions of the console's main window with their component names, categories, captions and
// keys.

#include "ActionsService.h"

#include <corelib/ConsoleActions.h>

#include <QKeyCombination>
#include <array>
#include <vector>

class TActionList;
class TQzConsoleAction;

struct TMainFormAction {
    TConsoleAction code;
    const char* component;
    const char* category;
    const char* caption;
    QKeyCombination shortCut; // none when its key is 0
};

inline constexpr int MainFormActionCount = 48;
extern const std::array<TMainFormAction, MainFormActionCount> cMainFormActions;

// Makes the main window's console actions in `list` (owned by the list's owner), each running
// `execute` except Action_About and Action_WhatIsThis, whose handlers are the window's own.
// Action_Disconnect starts ticked, hidden and disabled, Action_Find hidden.
std::vector<TQzConsoleAction*> CreateMainFormActions(TActionList* list, const TActionExecuteHandler& execute);

// The execute handler of console actions: the code of the action that sent it (the sender, or a
// tool button's action) goes to ConsoleInterface's ExecuteAction with Null parameters; any
// other sender does nothing.
void ExecuteConsoleActionOf(QObject* sender);
