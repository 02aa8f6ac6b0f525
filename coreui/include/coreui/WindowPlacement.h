#pragma once
// Where the system's windows go on the screen, and the size a user leaves them at.
//
// Windows are laid out by their contents; the sizes a form states are starting sizes. Whatever
// size or place a watched window starts with (its own, a stored one, the one a form asks for), it
// opens inside the available area of its screen (the screen of its parent window, else its own):
// it is moved inside and, only when it cannot fit, made smaller, never below its minimum size. A
// watched window narrower than its title bar needs for the whole title (TitleBarWidth) is widened
// first, as far as its largest width and its screen let it.
// Every TForm is watched; other windows ask for it (WatchWindowPlacement).
//
// A watched window whose size the user may change can keep that size per user: the program names
// the file (SetWindowSizeFile, the user's placement ini), and a kept window's size is written
// there when it hides and read back when it is shown again, in the section named by its key (its
// class name unless another key is given) with the keys "Width" and "Height". Without a file
// nothing is kept (tests, tools).

#include <QRect>
#include <QString>

class QWidget;

// The available area of the screen the window shows on (its parent's for a window with one).
QRect AvailableScreenArea(const QWidget* window);
// `frame` inside `area`: made smaller where it is larger than the area, then moved inside.
QRect FitIntoArea(const QRect& frame, const QRect& area);
// Moves (and when needed shrinks) a top-level window so that its frame lies inside the
// available area of its screen.
void KeepOnScreen(QWidget* window);

// The file where kept sizes live; empty (the default) keeps none.
void SetWindowSizeFile(const QString& fileName);
QString WindowSizeFile();

// Keeps `window` on the screen each time it is shown; with `keepSize` also its size per user
// under `sizeKey` (empty: the window's class name). Calling it again changes what is kept. A
// window of fixed size keeps no size.
void WatchWindowPlacement(QWidget* window, bool keepSize, const QString& sizeKey = QString());
