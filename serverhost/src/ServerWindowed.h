#pragma once
// The windowed server (Start=Application): the server of ServerInstance.h with its windows
// (ServerWindows.h). It starts hidden with its icon in the desktop's tray, or with its main
// window shown where the desktop has no tray; the exit commands of its windows, SIGTERM and SIGINT
// end it. It stops in this order: the listeners close (every client's call finishes and its
// session ends), the shared object goes with the libraries of its modules, then the tray icon
// and the windows.
//
// Without a window system (no DISPLAY nor WAYLAND_DISPLAY, or a display that cannot be reached)
// the program says why in the log and ends with ecNoWindows; a second server finds the
// single-instance lock held and ends at once, as in service mode.

#include "ServerInstance.h"
#include "ServerWindows.h"

class TWindowedServer {
public:
    explicit TWindowedServer(const TServerSwitches& switches = {});
    ~TWindowedServer(); // Stop

    // The server and its windows; false when the server did not start (the reason logged).
    bool Start();
    // The event loop until an exit command ends it.
    void Exec();
    void Stop();

    TServerInstance& Server() { return m_server; }
    TServerWindows& Windows() { return m_windows; }

private:
    TServerSwitches m_switches;
    TServerWindows m_windows;
    TServerInstance m_server;
    bool m_running = false;
};

// Whether windows can be shown: a platform other than the X and Wayland desktops was chosen
// (QT_QPA_PLATFORM), or the desktop's display is named. False with the reason otherwise.
bool WindowSystemNamed(QString& reason);

// The windowed program in an application object of its own; the exit code.
int RunWindowedServer(int& argc, char** argv);
