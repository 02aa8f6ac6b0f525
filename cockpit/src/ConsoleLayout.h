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
//   [<form>.<manager>.<bar>]              one per tool bar
//   Visible                               1 or 0
//   [TCockpit.ActionShortcuts]            the user's shortcuts of the main window's actions,
//   <action name>=<shortcut>              one key per action (QzActionShortcuts.h)
//
// A key that is missing or cannot be read leaves what it describes as it is.

#include <QRect>
#include <QString>

class QMainWindow;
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

void SaveWindowPlacement(TCustomIniFile& ini, const QString& section, const QMainWindow& window);
// False when the section holds no placement.
bool LoadWindowPlacement(TCustomIniFile& ini, const QString& section, QMainWindow& window);

// The first start: 10 from the left and top edges of `screen`, its size less twice 10.
QRect FirstRunGeometry(const QRect& screen);
