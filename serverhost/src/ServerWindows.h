#pragma once
// The windows of the windowed server and what they ask of each other: the main window, the
// connections window, the tray icon with its menu, and the about box while it is open.
//
// The connections window exists from the start, so that it hears of every client of the
// listeners; the main window and the tray icon come once the server runs. The main window stays
// hidden while a tray icon shows the server; without a tray on the desktop it is shown instead
// (with "TrayIcon" off it stays hidden: the server then runs without windows until it is
// stopped).

#include "ServerWindowCommands.h"
#include "SvrStartMgr.h"
#include "SvrTrayMenu.h"

#include <QObject>
#include <QPointer>
#include <memory>

class TQzQuarvoSvrTrayObject;
class TSocketForm;
class TSocketListeners;
class TfmQuarvoServer;
class TfrmAbout;

class TServerWindows : public QObject, public IServerWindowCommands {
    Q_OBJECT
public:
    TServerWindows();
    ~TServerWindows() override;

    // The connections window lists the clients of `listeners` (before they open).
    void AttachListeners(TSocketListeners& listeners);
    // The main window (hidden) and the tray icon when the settings want one (TrayIconWanted);
    // the main window shown when no icon can be shown. What happened is logged.
    void Open(TSocketListeners* listeners, const TServerSwitches& switches);
    // The tray icon goes, then the windows.
    void Close();

    TfmQuarvoServer* MainWindow() const { return m_main.get(); }
    TSocketForm& Connections() const { return *m_connections; }
    TQzQuarvoSvrTrayObject* Tray() const { return m_tray.get(); }
    TfrmAbout* About() const;
    // Whether the icon is in a tray (the main window then stays hidden at start).
    bool TrayShown() const;

    // What the tray menu reads as it opens.
    TTrayWindowState TrayState() const;

    void RestoreWindow() override;
    void ShowAbout() override;
    void ShowConnections() override;
    void MinimizeApplication() override;
    void Terminate() override;

private:
    std::unique_ptr<TSocketForm> m_connections;
    std::unique_ptr<TfmQuarvoServer> m_main;
    std::unique_ptr<TQzQuarvoSvrTrayObject> m_tray;
    QPointer<TfrmAbout> m_about;
    TSocketListeners* m_listeners = nullptr;
};
