#pragma once
// The console's own actions: their codes by name, and the actions of the main window with their
// component names, categories, captions and keys.

#include "ActionsService.h"

#include <corelib/ConsoleActions.h>

#include <QKeyCombination>
#include <array>
#include <vector>

class TActionList;
class TQzConsoleAction;

// Positions in cInternalConsoleActions.
enum TInternalConsoleActionCode : TConsoleAction {
    actLoadData,
    actNewRecord,
    actCopyRecord,
    actAutoFill,
    actEditRecord,
    actDelRecord,
    actClearData,
    actUndoData,
    actSendAsAttachment,
    actSort,
    actSortCancel,
    actGotoFirst,
    actGotoPrev,
    actGotoNext,
    actGotoLast,
    actPostData,
    actApplyFilter,
    actAutoFilter,
    actDelFilter,
    actRefresh,
    actReplace,
    actUndoEdit,
    actCut,
    actCopy,
    actPaste,
    actSelectAll,
    actApplicationsList,
    actApplicationRun,
    actOpen,
    actClose,
    actCloseAll,
    actSaveData,
    actSaveAllData,
    actSaveToFile,
    actLoadFromFile,
    actImportFromTable,
    actExportToTable,
    actExportToExcel,
    actExportToWord,
    actPrint,
    actPrintPreview,
    actPrintSetup,
    actConnect,
    actDisconnect,
    actExit,
    actHelp,
    actAbout,
    actSettings,
    actWinTemplates,
    actAssignShortCuts,
    actChangePassword,
    actAddToFavorities,
    actWinBack,
    actWinFwd,
    actWinHorArrange,
    actWinVertArrange,
    actWinCascade,
    actWhatIsThis,
    actFind,
    actReportLinks,
    actHome,
    actHdrNext,
    actHdrPrior
};
static_assert(actHdrPrior + 1 == cInternalConsoleActionCount);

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
