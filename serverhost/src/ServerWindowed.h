#pragma once
// The windowed server (Start=Application): the server of ServerInstance.h with its windows
// (ServerWindows.h). It starts hidden with its icon in the desktop's tray, or with its main
// window shown where the desktop has no tray; the exit commands of its windows, SIGTERM and SIGINT
// end it. It stops in this order: the listeners close (every client's call finishes and its
// session ends), the shared object goes with the libraries of its modules, then the tray icon
// and the windows.
//
// Without a window system (no DISPLAY nor WAYLAND_DISPLAY, or a display that cannot be reached)
// the program says why in the log and ends with ecNoWindows; a second start finds the
// single-instance lock held, asks the running server to show its main window
// (service/ShowChannel.h) and ends at once.

#include "ServerInstance.h"
#include "ServerWindows.h"

#include <memory>

class TInstanceShowListener;

class TWindowedServer {
public:
    explicit TWindowedServer(const TServerSwitches& switches = {});
    ~TWindowedServer(); // Stop

    // The server and its windows, and the channel on which a second start asks for the main
    // window; false when the server did not start (the reason logged).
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
    std::unique_ptr<TInstanceShowListener> m_showListener;
    bool m_running = false;
};

// Whether windows can be shown: a platform other than the X and Wayland desktops was chosen
// (QT_QPA_PLATFORM), or the desktop's display is named. False with the reason otherwise.
bool WindowSystemNamed(QString& reason);

// The local socket on which the running windowed server of this user hears a second start, and
// how long a second start waits for its answer (ms).
QString ShowSocketName();
constexpr int ShowRequestTimeoutMs = 10000;

// The windowed program in an application object of its own; the exit code.
int RunWindowedServer(int& argc, char** argv);
