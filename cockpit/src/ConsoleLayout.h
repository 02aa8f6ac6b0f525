#pragma once
// The user's layout file of the console (CockpitLayout.ini): where the main window stands, how
// its bars are arranged and which bar style they take. Sections and keys:
//
//   [MainConsoleSettings]                 the main window's placement
//   <P>.Left, <P>.Top, <P>.Width, <P>.Height   the normal (not maximised) geometry
//   <P>.WindowState                       wsNormal, wsMinimized or wsMaximized
//   [<form>.<manager>.Main]               one per bar manager ("frmConsole.BarManager.Main")
//   Style                                 the bar style (2 when missing)
//   SaveLoadInitialDir                    the last folder a file was loaded from or saved to
//   Docking                               the arrangement of the window's bars and docks
//   [<form>.<manager>.<bar>]              one per bar ("frmConsole.BarManager.ConsoleBar"; the
//                                         main menu bar is "MainMenu"; the catalog pane's bars
//                                         are "frmContents.dxBarManager.Bar<n>", n from 0)
//   Visible                               1 or 0 (tool bars only)
//   Links                                 how many links the bar keeps; without it (or when it
//                                         holds no count) the bar keeps the links the program
//                                         gave it
//   Link<i>.Item                          for each link i from 0, in the bar's order: the name of
//                                         the item it shows (a link without it, or to an item
//                                         the bar manager no longer has, is skipped)
//   Link<i>.BeginGroup                    1 when a group begins with the link
//   Link<i>.UserCaption                   the link's own caption (empty: the item's)
//   Link<i>.UserDefine                    which of its own settings the link keeps (TBarUserDefine)
//   Link<i>.Lines                         how many "name=value" lines the link keeps
//   Link<i>.Line<j>                       each of them, j from 0 (a document button's
//                                         "ContentsID", "NodeID", "AppName")
//   [TCockpit.ActionShortcuts]            the user's shortcuts of the main window's actions,
//   <action name>=<shortcut>              one key per action (QzActionShortcuts.h)
//
// A key that is missing or cannot be read leaves what it describes as it is.

#include <QRect>
#include <QString>

class QMainWindow;
class TBar;
class TBarManager;
class TCustomIniFile;

inline const QString MainConsoleSection = QStringLiteral("MainConsoleSettings");
constexpr int DefaultBarStyle = 2;
// The first start of a user: the window's margin from each edge of the screen.
constexpr int FirstRunMargin = 10;

// What the console keeps beside its bars in the bar manager's section.
struct TBarManagerLayout {
    int style = DefaultBarStyle;
    QString saveLoadInitialDir;
};

// "<form>.<manager>.Main".
QString BarManagerSection(const QString& formName, const QString& managerName);

// The bars of `manager`, with `layout` and (when given) the arrangement of `window`'s bars.
void SaveBarManager(TCustomIniFile& ini, const QString& formName, const TBarManager& manager,
                    const TBarManagerLayout& layout, const QMainWindow* window);
// Shows or hides the bars, arranges `window`'s bars (when given) and answers the stored layout.
TBarManagerLayout LoadBarManager(TCustomIniFile& ini, const QString& formName, TBarManager& manager,
                                 QMainWindow* window);

// LoadMissedBarLinks for every named bar of `manager`, under the sections LoadBarManager reads.
void LoadBarManagerLinks(TCustomIniFile& ini, const QString& formName, TBarManager& manager);
// LoadBarLinks again, only when the bar stores an item that it does not show and that exists
// now (an item that came after the links were loaded: the command of a package loaded later).
// The other bars keep what came to them since (the window bar its windows' buttons).
void LoadMissedBarLinks(TCustomIniFile& ini, const QString& section, TBar& bar);

// The links of `bar` under `section` in place of those stored there; a link of an item without
// a name cannot be found again and is left out.
void SaveBarLinks(TCustomIniFile& ini, const QString& section, const TBar& bar);
// The links stored under `section` in place of the bar's; nothing when no count of them can be
// read. An item the bar already shows is found first, then any item of its manager by that name.
void LoadBarLinks(TCustomIniFile& ini, const QString& section, TBar& bar);

void SaveWindowPlacement(TCustomIniFile& ini, const QString& section, const QMainWindow& window);
// False when the section holds no placement.
bool LoadWindowPlacement(TCustomIniFile& ini, const QString& section, QMainWindow& window);

// The first start: 10 from the left and top edges of `screen`, its size less twice 10.
QRect FirstRunGeometry(const QRect& screen);
