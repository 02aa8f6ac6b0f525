/*
 * Puts the tray menu's logic into real widgets. The constructor makes one action per item of
 * m_logic and remembers it by tag; a click goes through the static Click to m_commands. As the
 * menu opens, UpdateMenu passes the current window state to m_logic and copies the resulting
 * Enabled flags onto the actions.
 */
#include "SvrTray.h"

#include "RDMSharedObject.h"
#include "ServerIcon.h"
#include "SvrStartMgr.h"

#include <srvcore/SvrIni.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

bool TrayIconWanted(const TRDMSharedObject* shared, const TServerSwitches& switches) {
    // The null test comes first because the settings are read through `shared`.
    return shared && shared->Settings().Main.TrayIcon && !switches.IsRegistrationSwitch() &&
           shared->Settings().GetStartMode() != TQuarvoServerStartMode::smService;
}

TQzQuarvoSvrTrayObject::TQzQuarvoSvrTrayObject(bool connections, IServerWindowCommands& commands,
                                               std::function<TTrayWindowState()> state, QObject* parent)
    : QObject(parent), m_logic(connections), m_commands(commands), m_state(std::move(state)),
      m_menu(std::make_unique<QMenu>()), m_icon(std::make_unique<QSystemTrayIcon>()) {
    for (const TTrayMenuItem& item : m_logic.Items()) {
        if (item.IsSeparator()) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(item.Caption);
        // The handler captures a copy of the tag, so it does not depend on the loop's item.
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this,
                [this, tag] { TQzQuarvoSvrTrayMenu::Click(tag, m_commands); });
        if (item.Default) m_menu->setDefaultAction(action);
        m_actions.emplace_back(item.Tag, action);
    }
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TQzQuarvoSvrTrayObject::UpdateMenu);
    m_icon->setIcon(ServerIcon());
    m_icon->setToolTip(ServerTitle);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) m_commands.RestoreWindow();
            });
    m_icon->show();
}

TQzQuarvoSvrTrayObject::~TQzQuarvoSvrTrayObject() {
    m_icon->hide();
}

bool TQzQuarvoSvrTrayObject::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction* TQzQuarvoSvrTrayObject::Action(TTrayMenuTag tag) const {
    for (const auto& [itemTag, action] : m_actions)
        if (itemTag == tag) return action;
    return nullptr;
}

void TQzQuarvoSvrTrayObject::UpdateMenu() {
    m_logic.Popup(m_state());
    // Find cannot give nullptr here: m_actions was filled from the same items, and their tags do
    // not change after construction.
    for (const auto& [tag, action] : m_actions)
        action->setEnabled(m_logic.Find(tag)->Enabled);
}
