#pragma once
// What the server's windows ask of each other: the tray menu and the main window's menu call
// these, the windowed server carries them out.

class IServerWindowCommands {
public:
    virtual ~IServerWindowCommands() = default;

    // Brings the program to the front: the window in use when one is visible (restored when
    // minimised), else the main window, shown.
    virtual void RestoreWindow() = 0;
    // The about box, shown modally, or the open one brought to the front.
    virtual void ShowAbout() = 0;
    // The connections window, shown modally.
    virtual void ShowConnections() = 0;
    // The main window leaves the screen; the program goes on running.
    virtual void MinimizeApplication() = 0;
    // Ends the program's event loop; the windowed server then stops in order.
    virtual void Terminate() = 0;
};
