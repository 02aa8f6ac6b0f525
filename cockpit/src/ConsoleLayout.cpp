/*
 * Stores bar layouts and the main window's placement in an ini file and restores them.
 * SaveBarManager writes one section for the manager and one for each named bar; LoadBarManager
 * reads them back, and SaveBarLinks and LoadBarLinks do the work for a single bar.
 * LoadBarManagerLinks can run again later and rebuilds just the bars that lack a stored item which
 * the manager now knows. Bars and items are matched by name, so those without a name are not
 * stored. Window placement is independent of the bars and uses a section given by the caller.
 */
#include "ConsoleLayout.h"

#include "BarManager.h"

#include <corelib/IniFiles.h>

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

// These names are the file's format: after a change to one, values stored under the old name are
// no longer found.
const QString StyleKey = QStringLiteral("Style");
const QString SaveLoadDirKey = QStringLiteral("SaveLoadInitialDir");
const QString DockingKey = QStringLiteral("Docking");
const QString VisibleKey = QStringLiteral("Visible");
// "<P>" is part of the key as written; nothing here puts another name in its place.
const QString LeftKey = QStringLiteral("<P>.Left");
const QString TopKey = QStringLiteral("<P>.Top");
const QString WidthKey = QStringLiteral("<P>.Width");
const QString HeightKey = QStringLiteral("<P>.Height");
const QString StateKey = QStringLiteral("<P>.WindowState");
const QString StateNormal = QStringLiteral("wsNormal");
const QString StateMinimized = QStringLiteral("wsMinimized");
const QString StateMaximized = QStringLiteral("wsMaximized");
const QString LinksKey = QStringLiteral("Links");
const QString LinkKeyPrefix = QStringLiteral("Link");
const QString ItemKey = QStringLiteral("Item");
const QString BeginGroupKey = QStringLiteral("BeginGroup");
const QString UserCaptionKey = QStringLiteral("UserCaption");
const QString UserDefineKey = QStringLiteral("UserDefine");
const QString LinesKey = QStringLiteral("Lines");
const QString LineKey = QStringLiteral("Line");

// Index 2 with "Item" gives "Link2.Item"; the first line of that link is "Link2.Line0".
QString LinkKey(int index, const QString& key) {
    return LinkKeyPrefix + QString::number(index) + u'.' + key;
}

// A value stays on its own line of the file whatever text it came from.
QString OneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// The links stored before, so that fewer links leave none of theirs behind.
void EraseBarLinks(TCustomIniFile& ini, const QString& section) {
    // The prefix also matches the count key "Links", so SaveBarLinks has to write the count anew.
    // "Visible" does not match and survives.
    QStringList keys;
    ini.ReadSection(section, keys);
    for (const QString& key : keys)
        if (key.startsWith(LinkKeyPrefix, Qt::CaseInsensitive)) ini.DeleteKey(section, key);
}

// A stored count, at most the keys the section holds: a damaged count reads no further. -1
// when the key is missing or holds no count.
int StoredCount(TCustomIniFile& ini, const QString& section, const QString& key, int keyCount) {
    // In a section of 12 keys a stored count of 1000 becomes 12, and -5 becomes -1.
    const int count = ini.ReadInteger(section, key, -1);
    return count < 0 ? -1 : std::min(count, keyCount);
}

QString BarSection(const QString& formName, const TBarManager& manager, const TBar& bar) {
    return formName + u'.' + manager.objectName() + u'.' + bar.Name();
}

} // namespace

QString BarManagerSection(const QString& formName, const QString& managerName) {
    return formName + u'.' + managerName + QStringLiteral(".Main");
}

void SaveBarManager(TCustomIniFile& ini, const QString& formName, const TBarManager& manager,
                    const TBarManagerLayout& layout, const QMainWindow* window) {
    const QString section = BarManagerSection(formName, manager.objectName());
    ini.WriteInteger(section, StyleKey, layout.style);
    ini.WriteString(section, SaveLoadDirKey, layout.saveLoadInitialDir);
    // The state is binary; Base64 turns it into plain ASCII that fits on one line.
    if (window) ini.WriteString(section, DockingKey, QString::fromLatin1(window->saveState().toBase64()));
    for (int i = 0; i < manager.BarCount(); ++i) {
        const TBar* bar = manager.Bars(i);
        if (bar->Name().isEmpty()) continue;
        const QString barSection = BarSection(formName, manager, *bar);
        // The main menu's visibility is not stored, and loading ignores such a key too, so a
        // layout cannot hide the menu.
        if (!bar->IsMainMenu()) ini.WriteBool(barSection, VisibleKey, bar->Visible());
        SaveBarLinks(ini, barSection, *bar);
    }
}

TBarManagerLayout LoadBarManager(TCustomIniFile& ini, const QString& formName, TBarManager& manager,
                                 QMainWindow* window) {
    const QString section = BarManagerSection(formName, manager.objectName());
    TBarManagerLayout layout;
    layout.style = ini.ReadInteger(section, StyleKey, DefaultBarStyle);
    layout.saveLoadInitialDir = ini.ReadString(section, SaveLoadDirKey, QString());
    if (window) {
        const QByteArray docking =
            QByteArray::fromBase64(ini.ReadString(section, DockingKey, QString()).toLatin1());
        // Runs before the loop over the bars, so a bar's stored Visible value is applied after the
        // docking state and has the last word.
        if (!docking.isEmpty()) window->restoreState(docking);
    }
    for (int i = 0; i < manager.BarCount(); ++i) {
        TBar* bar = manager.Bars(i);
        if (bar->Name().isEmpty()) continue;
        const QString barSection = BarSection(formName, manager, *bar);
        if (!bar->IsMainMenu() && ini.ValueExists(barSection, VisibleKey))
            bar->SetVisible(ini.ReadBool(barSection, VisibleKey, true));
        // A bar whose section holds no link count keeps the links it has.
        LoadBarLinks(ini, barSection, *bar);
    }
    return layout;
}

// Meant for items that become known to the manager after LoadBarManager; style, docking and
// visibility are not touched.
void LoadBarManagerLinks(TCustomIniFile& ini, const QString& formName, TBarManager& manager) {
    for (int i = 0; i < manager.BarCount(); ++i)
        if (TBar* bar = manager.Bars(i); !bar->Name().isEmpty())
            LoadMissedBarLinks(ini, BarSection(formName, manager, *bar), *bar);
}

// Suppose A, B and C are stored but B was unknown at the first load: the bar then holds A and C.
// Once the manager knows B, this finds it unlinked and LoadBarLinks rebuilds the bar as A, B, C.
// The rebuild replaces all links of the bar, so changes made to them since the layout was stored
// are lost.
void LoadMissedBarLinks(TCustomIniFile& ini, const QString& section, TBar& bar) {
    if (!bar.BarManager()) return;
    QStringList keys;
    ini.ReadSection(section, keys);
    const int count = StoredCount(ini, section, LinksKey, int(keys.size()));
    const TBarItemLinks links = bar.ItemLinks();
    const auto linked = [&links](const TBarItem* item) {
        for (int l = 0; l < links.Count(); ++l)
            if (links.Items(l)->Item() == item) return true;
        return false;
    };
    // A count of -1, for a bar never stored, skips the loop.
    for (int stored = 0; stored < count; ++stored) {
        const QString name = ini.ReadString(section, LinkKey(stored, ItemKey), QString());
        const TBarItem* item = name.isEmpty() ? nullptr : bar.BarManager()->ItemByName(name);
        if (item && !linked(item)) {
            // One rebuild places every stored item that can be found, so the search ends here.
            LoadBarLinks(ini, section, bar);
            return;
        }
    }
}

void SaveBarLinks(TCustomIniFile& ini, const QString& section, const TBar& bar) {
    EraseBarLinks(ini, section);
    const TBarItemLinks links = bar.ItemLinks();
    // Counts the links written, not those seen, so that the numbers have no gaps: with A, an
    // unnamed item and B, the file gets Link0 for A, Link1 for B and a count of 2.
    int stored = 0;
    for (int i = 0; i < links.Count(); ++i) {
        const TBarItemLink* link = links.Items(i);
        if (!link->Item() || link->Item()->Name().isEmpty()) continue;
        ini.WriteString(section, LinkKey(stored, ItemKey), link->Item()->Name());
        ini.WriteBool(section, LinkKey(stored, BeginGroupKey), link->BeginGroup());
        ini.WriteString(section, LinkKey(stored, UserCaptionKey), OneLine(link->UserCaption()));
        ini.WriteInteger(section, LinkKey(stored, UserDefineKey), link->UserDefine());
        ini.WriteInteger(section, LinkKey(stored, LinesKey), int(link->Lines().size()));
        for (int j = 0; j < link->Lines().size(); ++j)
            ini.WriteString(section, LinkKey(stored, LineKey + QString::number(j)),
                            OneLine(link->Lines()[j]));
        ++stored;
    }
    // Written even when it is 0: LoadBarLinks then empties the bar, whereas a missing count leaves
    // the bar alone.
    ini.WriteInteger(section, LinksKey, stored);
}

void LoadBarLinks(TCustomIniFile& ini, const QString& section, TBar& bar) {
    if (!bar.BarManager()) return;
    QStringList keys;
    ini.ReadSection(section, keys);
    const int count = StoredCount(ini, section, LinksKey, int(keys.size()));
    if (count < 0) return;
    TBarItemLinks links = bar.ItemLinks();
    // The bar's present links, to be deleted at the end. A QPointer becomes null if its link is
    // destroyed earlier, so none is deleted twice.
    std::vector<QPointer<TBarItemLink>> made;
    for (int i = 0; i < links.Count(); ++i)
        made.emplace_back(links.Items(i));
    // Looks among the items already on the bar first, ignoring case, and then asks the manager.
    // This needs the old links to exist still, which is why they are deleted only after the loop.
    const auto itemNamed = [&](const QString& name) -> TBarItem* {
        if (name.isEmpty()) return nullptr; // the link's item is not stored
        for (const TBarItemLink* link : made)
            if (link && link->Item() && link->Item()->Name().compare(name, Qt::CaseInsensitive) == 0)
                return link->Item();
        return bar.BarManager()->ItemByName(name);
    };

    // Held until the function returns, so it spans the whole time in which old and new links stand
    // on the bar together.
    TBarUpdateLock lock(bar.BarManager());
    // The stored links go where the bar's own were, before any widget that is no link. A bar
    // opens a sub-menu from one place: a second link of one sub-menu that a layout stored is
    // left out.
    std::vector<const TBarItem*> subMenus;
    // Lags behind i when a stored link is left out: with three stored and the second unknown, the
    // others go to positions 0 and 1, ahead of the old links.
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        TBarItem* item = itemNamed(ini.ReadString(section, LinkKey(i, ItemKey), QString()));
        if (qobject_cast<TBarSubItem*>(item)) {
            if (std::find(subMenus.begin(), subMenus.end(), item) != subMenus.end()) continue;
            subMenus.push_back(item);
        }
        // An unknown item or an insert that gives no link is passed over without using up a
        // position.
        TBarItemLink* link = item ? links.Insert(placed, item) : nullptr;
        if (!link) continue;
        ++placed;
        // What is not stored stays as the new link came from its item.
        link->SetBeginGroup(ini.ReadBool(section, LinkKey(i, BeginGroupKey), link->BeginGroup()));
        link->SetUserDefine(ini.ReadInteger(section, LinkKey(i, UserDefineKey), link->UserDefine()));
        if (const int lineCount = StoredCount(ini, section, LinkKey(i, LinesKey), int(keys.size()));
            lineCount >= 0) {
            // A stored count of 0 clears the lines that came from the item; a missing count keeps
            // them. A line whose key is missing is read as empty, so the later lines keep their
            // places.
            QStringList lines;
            for (int j = 0; j < lineCount; ++j)
                lines << ini.ReadString(section, LinkKey(i, LineKey + QString::number(j)), QString());
            link->Lines() = lines;
        }
        link->SetUserCaption(ini.ReadString(section, LinkKey(i, UserCaptionKey), link->UserCaption()));
        link->Refresh();
    }
    for (const QPointer<TBarItemLink>& link : made)
        delete link.data();
}

void SaveWindowPlacement(TCustomIniFile& ini, const QString& section, const QMainWindow& window) {
    // For a maximized window the normal geometry is the one it returns to: a window of 800 by 600
    // filling a larger screen is stored as 800 by 600 plus wsMaximized. Where Qt has no valid
    // normal geometry, the current one is taken.
    const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    ini.WriteInteger(section, LeftKey, normal.left());
    ini.WriteInteger(section, TopKey, normal.top());
    ini.WriteInteger(section, WidthKey, normal.width());
    ini.WriteInteger(section, HeightKey, normal.height());
    // A window minimized from the maximized state carries both flags; maximized is tested first,
    // so it is stored as maximized.
    const Qt::WindowStates state = window.windowState();
    ini.WriteString(section, StateKey,
                    state.testFlag(Qt::WindowMaximized)   ? StateMaximized
                    : state.testFlag(Qt::WindowMinimized) ? StateMinimized
                                                          : StateNormal);
}

bool LoadWindowPlacement(TCustomIniFile& ini, const QString& section, QMainWindow& window) {
    // Width and height must both be stored; a missing left or top is replaced by the window's
    // current one.
    if (!ini.ValueExists(section, WidthKey) || !ini.ValueExists(section, HeightKey)) return false;
    const QRect current = window.geometry();
    const int width = ini.ReadInteger(section, WidthKey, current.width());
    const int height = ini.ReadInteger(section, HeightKey, current.height());
    // Refused before anything is set, so on false the window is as the caller left it.
    if (width <= 0 || height <= 0) return false;
    // The geometry is set before the state, so that a maximized window has this size to return to.
    window.setGeometry(ini.ReadInteger(section, LeftKey, current.left()),
                       ini.ReadInteger(section, TopKey, current.top()), width, height);
    // Case does not matter, and an unknown word counts as the normal state.
    const QString state = ini.ReadString(section, StateKey, StateNormal);
    if (state.compare(StateMaximized, Qt::CaseInsensitive) == 0)
        window.setWindowState(Qt::WindowMaximized);
    else if (state.compare(StateMinimized, Qt::CaseInsensitive) == 0)
        window.setWindowState(Qt::WindowMinimized);
    else
        window.setWindowState(Qt::WindowNoState);
    return true;
}

// Insets the screen by the margin on each side: a margin of 50, for example, on a 1920 by 1080
// screen at 0,0 gives 1820 by 980 at 50,50. Adding the screen's own left and top keeps the window
// on a screen that does not start at 0,0.
QRect FirstRunGeometry(const QRect& screen) {
    return {screen.left() + FirstRunMargin, screen.top() + FirstRunMargin,
            screen.width() - 2 * FirstRunMargin, screen.height() - 2 * FirstRunMargin};
}
