/*
 * Holds the tray menu as plain data: the constructor fixes the items and their order, Popup renews
 * their Enabled flags from the window state, and Click turns a tag into a call on the window
 * commands.
 */
#include "SvrTrayMenu.h"

TQzQuarvoSvrTrayMenu::TQzQuarvoSvrTrayMenu(bool connections) {
    m_items.push_back({tmOpen, QStringLiteral("Открыть"), true});
    if (connections) m_items.push_back({tmConnections, QStringLiteral("Удаленные подключения...")});
    m_items.push_back({tmSeparator1, QStringLiteral("-")});
    m_items.push_back({tmAbout, QStringLiteral("О программе...")});
    m_items.push_back({tmSeparator2, QStringLiteral("-")});
    m_items.push_back({tmExit, QStringLiteral("Завершить работу")});
}

// The pointer leads into m_items, which only the constructor adds to.
const TTrayMenuItem* TQzQuarvoSvrTrayMenu::Find(TTrayMenuTag tag) const {
    for (const TTrayMenuItem& item : m_items)
        if (item.Tag == tag) return &item;
    return nullptr;
}

void TQzQuarvoSvrTrayMenu::Popup(const TTrayWindowState& state) {
    for (TTrayMenuItem& item : m_items) {
        switch (item.Tag) {
        case tmOpen:
            item.Enabled = !state.ActiveFormVisible;
            break;
        case tmConnections:
            item.Enabled = !state.ConnectionsVisible;
            break;
        case tmAbout:
            item.Enabled = !state.AboutExists;
            break;
        // Exit and the separators stay enabled as built, whatever windows are open.
        default:
            break;
        }
    }
}

// Takes a plain int, so a tag outside the enum falls to the default and does nothing.
void TQzQuarvoSvrTrayMenu::Click(int tag, IServerWindowCommands& commands) {
    switch (tag) {
    case tmOpen:
        commands.RestoreWindow();
        break;
    case tmAbout:
        commands.ShowAbout();
        break;
    case tmExit:
        commands.Terminate();
        break;
    case tmConnections:
        commands.ShowConnections();
        break;
    default:
        break;
    }
}
