#pragma once
// Which of the console's own actions are enabled and visible, from the state of the session, the
// bars and the active window: plain functions over the two sets of action codes, so the rules
// are read and tested without a window.
//
// A window's state comes from its module: the actions the module does not handle, and whether
// its data is at the first record (Bof), at the last (Eof), read-only, and active at all. A
// window without a module state is read-only, at both ends and inactive.

#include <corelib/ConsoleActions.h>

#include <QString>
#include <initializer_list>

struct TConsoleActionsInput {
    bool connected = false;     // a session is open
    bool connectionNull = true; // the connection value is Null (Empty is not)
    bool customizing = false;   // the user customizes the bars
    int historyCount = 0;       // entries of the window history
    bool hasActiveWindow = false;
    bool activeIsAppPane = false; // the active window is an application pane (the catalog pane)
    TConsoleActions notHandled;   // of the active module
    bool bof = true;
    bool eof = true;
    bool readOnly = true;
    bool active = false;
    QString moduleStatusText;
    QString activeWindowCaption;
    bool backHasItems = false;    // the window-back list
    bool forwardHasItems = false; // the window-forward list
};

// A document window is active: there are windows, one is active and it is no application pane.
bool IsDocumentWindow(const TConsoleActionsInput& input);

// The set of the given codes.
TConsoleActions ActionCodes(std::initializer_list<int> codes);

// Enabling adds `codes` to both sets; disabling takes them out of the enabled set, and out of
// the visible set too when `hide` is set.
void SetActionsState(const TConsoleActions& codes, bool enable, bool hide, TConsoleActions& enabled,
                     TConsoleActions& visible);

// The console's rules, applied row by row over the sets; after each row the codes of the row
// that the active module does not handle are disabled again (hidden as the row hides).
void UpdateConsoleActions(const TConsoleActionsInput& input, TConsoleActions& enabled,
                          TConsoleActions& visible);

// "Подсказка" while customizing; else the module's status text, or the active window's caption
// when that is empty.
QString ConsoleStatusText(const TConsoleActionsInput& input);

// Sub-menus of the main menu that show (each also needs a visible link of its own).
struct TConsoleMenusVisibility {
    bool data = false;             // Menu_Data
    bool window = false;           // Menu_Window
    bool gotoExportFilter = false; // Menu_Goto, Menu_Export, Menu_Filter
};
TConsoleMenusVisibility ConsoleMenusVisibility(const TConsoleActionsInput& input);

// The session's user or profile in the status bar: while customizing, the item's own caption and
// shown; else shown only while connected, with the value as caption and "<caption>: <value>" as
// hint.
struct TUserStatusItem {
    bool shown = false;
    QString caption;
    QString hint;
};
TUserStatusItem UserStatusItem(const QString& itemCaption, const QString& value, bool connected,
                               bool customizing);
