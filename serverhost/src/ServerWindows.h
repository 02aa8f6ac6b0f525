#pragma once
// The windows of the windowed server and what they ask of each other: the main window, the
// connections window, the tray icon with its menu, and the about box while it is open.
//
// The connections window exists from the start, so that it hears of every client of the
// listeners; the main window and the tray icon come once the server runs. The main window stays
// hidden while a tray icon shows the server; without an icon in a tray ("TrayIcon" off, or a
// desktop without a tray) it is shown instead, and closing it asks whether to stop the server
// (else it is minimised): the server never runs on with no way back to its window. A second
// start of the program brings the window back as well (service/ShowChannel.h).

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
namespace ServerHost {
class TfrmAbout;
}

inline const QString StopServerQuestion =
    QStringLiteral("Значка сервера в области уведомлений нет. Остановить сервер приложений?\n\n"
                   "\"Да\" остановит сервер и отключит клиентов, \"Нет\" свернет окно сервера.");

class TServerWindows : public QObject, public IServerWindowCommands {
    Q_OBJECT
public:
    TServerWindows();
    ~TServerWindows() override;

    // The connections window lists the clients of `listeners` (before they open).
    void AttachListeners(TSocketListeners& listeners);
    // The main window (hidden) and the tray icon when the settings want one (TrayIconWanted);
    // the main window shown when no icon is shown. What happened is logged.
    void Open(TSocketListeners* listeners, const TServerSwitches& switches);
    // The tray icon goes, then the windows.
    void Close();

    TfmQuarvoServer* MainWindow() const { return m_main.get(); }
    TSocketForm& Connections() const { return *m_connections; }
    TQzQuarvoSvrTrayObject* Tray() const { return m_tray.get(); }
    ServerHost::TfrmAbout* About() const;
    // Whether the icon is in a tray (the main window then stays hidden at start).
    bool TrayShown() const;

    // What the tray menu reads as it opens.
    TTrayWindowState TrayState() const;

    void RestoreWindow() override;
    void ShowAbout() override;
    void ShowConnections() override;
    // With the icon in a tray the main window hides; without one the user is asked whether to
    // stop the server (Terminate) or to minimise the window.
    void MinimizeApplication() override;
    void Terminate() override;

private:
    std::unique_ptr<TSocketForm> m_connections;
    std::unique_ptr<TfmQuarvoServer> m_main;
    std::unique_ptr<TQzQuarvoSvrTrayObject> m_tray;
    QPointer<ServerHost::TfrmAbout> m_about;
    TSocketListeners* m_listeners = nullptr;
};
