#pragma once
// Unit ConsoleActions: the console's own action codes, their component and picture names, and
// the actions that a scenario may execute.
//
// Codes 0..62 are the console's built-in actions; the console's list of action names starts
// with these 63 names in code order, so actions that packages register at run time get the
// codes from 63 on.

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

using TConsoleAction = std::uint8_t;
using TConsoleActions = std::bitset<256>;

inline constexpr int cInternalConsoleActionCount = 63;

// The codes of the built-in actions by their names.
enum TConsoleActionCode : TConsoleAction {
    actLoadData = 0,
    actNewRecord = 1,
    actCopyRecord = 2,
    actAutoFill = 3,
    actEditRecord = 4,
    actDelRecord = 5,
    actClearData = 6,
    actUndoData = 7,
    actSendAsAttachment = 8,
    actSort = 9,
    actSortCancel = 10,
    actGotoFirst = 11,
    actGotoPrev = 12,
    actGotoNext = 13,
    actGotoLast = 14,
    actPostData = 15,
    actApplyFilter = 16,
    actAutoFilter = 17,
    actDelFilter = 18,
    actRefresh = 19,
    actReplace = 20,
    actUndoEdit = 21,
    actCut = 22,
    actCopy = 23,
    actPaste = 24,
    actSelectAll = 25,
    actApplicationsList = 26,
    actApplicationRun = 27,
    actOpen = 28,
    actClose = 29,
    actCloseAll = 30,
    actSaveData = 31,
    actSaveAllData = 32,
    actSaveToFile = 33,
    actLoadFromFile = 34,
    actImportFromTable = 35,
    actExportToTable = 36,
    actExportToExcel = 37,
    actExportToWord = 38,
    actPrint = 39,
    actPrintPreview = 40,
    actPrintSetup = 41,
    actConnect = 42,
    actDisconnect = 43,
    actExit = 44,
    actHelp = 45,
    actAbout = 46,
    actSettings = 47,
    actWinTemplates = 48,
    actAssignShortCuts = 49,
    actChangePassword = 50,
    actAddToFavorities = 51,
    actWinBack = 52,
    actWinFwd = 53,
    actWinHorArrange = 54,
    actWinVertArrange = 55,
    actWinCascade = 56,
    actWhatIsThis = 57,
    actFind = 58,
    actReportLinks = 59,
    actHome = 60,
    actHdrNext = 61,
    actHdrPrior = 62,
};

// The action component name and the name of its picture (empty where the action has none);
// both at most 22 characters.
struct TInternalConsoleAction {
    const char* ActionName;
    const char* ImageName;
};

extern const std::array<TInternalConsoleAction, cInternalConsoleActionCount> cInternalConsoleActions;

struct ActionRec {
    TConsoleAction Action;
    QString Caption;
};

// The console actions a scenario may execute, in the order the scenario author sees them.
extern const std::array<ActionRec, 21> cMacrosAvailActions;
