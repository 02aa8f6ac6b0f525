#pragma once
// The menu of the server's tray icon without its widgets: the items in order, which of them can
// be chosen when the menu opens, and what choosing one does.

#include "ServerWindowCommands.h"

#include <QString>
#include <vector>

// The items' tags; a separator's caption is "-".
enum TTrayMenuTag {
    tmOpen = 0,
    tmSeparator1 = 1,
    tmAbout = 2,
    tmSeparator2 = 3,
    tmExit = 4,
    tmConnections = 5
};

struct TTrayMenuItem {
    TTrayMenuTag Tag = tmOpen;
    QString Caption;
    bool Default = false;
    bool Enabled = true;

    bool IsSeparator() const { return Caption == u"-"; }
};

// What the menu reads of the windows as it opens.
struct TTrayWindowState {
    bool ActiveFormVisible = false;  // a window is active and visible
    bool ConnectionsVisible = false; // the connections window is on the screen
    bool AboutExists = false;        // an about box is open
};

class TQzQuarvoSvrTrayMenu {
public:
    // "Открыть" (the default item), "Удаленные подключения..." only with `connections` (the
    // server's own listeners exist), a separator, "О программе...", a separator, "Завершить
    // работу".
    explicit TQzQuarvoSvrTrayMenu(bool connections);

    const std::vector<TTrayMenuItem>& Items() const noexcept { return m_items; }
    const TTrayMenuItem* Find(TTrayMenuTag tag) const;

    // Before the menu opens: "Открыть" while no visible window is active, the connections item
    // while its window is not on the screen, "О программе..." while no about box is open.
    void Popup(const TTrayWindowState& state);
    // The command of the item with `tag`: open, about, exit, connections; separators do nothing.
    static void Click(int tag, IServerWindowCommands& commands);

private:
    std::vector<TTrayMenuItem> m_items;
};
