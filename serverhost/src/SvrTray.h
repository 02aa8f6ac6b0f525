#pragma once
// TQzQuarvoSvrTrayObject: the server's icon in the desktop's tray, with the tip "Сервер
// приложений VORNA". A double click brings the program to the front (RestoreWindow); the
// context menu is TQzQuarvoSvrTrayMenu's, its items enabled afresh each time it opens. Without a
// tray on the desktop the object still exists and Available() says so: the windowed server then
// shows its main window instead.

#include "SvrTrayMenu.h"

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TRDMSharedObject;
struct TServerSwitches;

// Whether the server shows a tray icon: the shared object exists, "TrayIcon" of "MAIN" is on,
// no registration switch was given and the start mode is not the service.
bool TrayIconWanted(const TRDMSharedObject* shared, const TServerSwitches& switches);

class TQzQuarvoSvrTrayObject : public QObject {
    Q_OBJECT
public:
    // The menu with or without the connections item; `state` is read as the menu opens.
    TQzQuarvoSvrTrayObject(bool connections, IServerWindowCommands& commands,
                           std::function<TTrayWindowState()> state, QObject* parent = nullptr);
    // Removes the icon.
    ~TQzQuarvoSvrTrayObject() override;

    // Whether the desktop has a tray to show the icon in.
    static bool Available();

    QSystemTrayIcon& Icon() const { return *m_icon; }
    QMenu& Menu() const { return *m_menu; }
    // The menu's item with that tag; nullptr for an item the menu does not have.
    QAction* Action(TTrayMenuTag tag) const;
    // MenuPopup: the items enabled as the windows stand now.
    void UpdateMenu();

private:
    TQzQuarvoSvrTrayMenu m_logic;
    IServerWindowCommands& m_commands;
    std::function<TTrayWindowState()> m_state;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::vector<std::pair<TTrayMenuTag, QAction*>> m_actions;
};
