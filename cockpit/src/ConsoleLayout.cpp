#include "ConsoleLayout.h"

#include "BarManager.h"

#include <corelib/IniFiles.h>

#include <QByteArray>
#include <QMainWindow>

namespace {

const QString StyleKey = QStringLiteral("Style");
const QString SaveLoadDirKey = QStringLiteral("SaveLoadInitialDir");
const QString DockingKey = QStringLiteral("Docking");
const QString VisibleKey = QStringLiteral("Visible");
const QString LeftKey = QStringLiteral("<P>.Left");
const QString TopKey = QStringLiteral("<P>.Top");
const QString WidthKey = QStringLiteral("<P>.Width");
const QString HeightKey = QStringLiteral("<P>.Height");
const QString StateKey = QStringLiteral("<P>.WindowState");
const QString StateNormal = QStringLiteral("wsNormal");
const QString StateMinimized = QStringLiteral("wsMinimized");
const QString StateMaximized = QStringLiteral("wsMaximized");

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
    if (window) ini.WriteString(section, DockingKey, QString::fromLatin1(window->saveState().toBase64()));
    for (int i = 0; i < manager.BarCount(); ++i) {
        const TBar* bar = manager.Bars(i);
        if (bar->IsMainMenu() || bar->Name().isEmpty()) continue;
        ini.WriteBool(BarSection(formName, manager, *bar), VisibleKey, bar->Visible());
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
        if (!docking.isEmpty()) window->restoreState(docking);
    }
    for (int i = 0; i < manager.BarCount(); ++i) {
        TBar* bar = manager.Bars(i);
        if (bar->IsMainMenu() || bar->Name().isEmpty()) continue;
        const QString barSection = BarSection(formName, manager, *bar);
        if (ini.ValueExists(barSection, VisibleKey))
            bar->SetVisible(ini.ReadBool(barSection, VisibleKey, true));
    }
    return layout;
}

void SaveWindowPlacement(TCustomIniFile& ini, const QString& section, const QMainWindow& window) {
    const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    ini.WriteInteger(section, LeftKey, normal.left());
    ini.WriteInteger(section, TopKey, normal.top());
    ini.WriteInteger(section, WidthKey, normal.width());
    ini.WriteInteger(section, HeightKey, normal.height());
    const Qt::WindowStates state = window.windowState();
    ini.WriteString(section, StateKey,
                    state.testFlag(Qt::WindowMaximized)   ? StateMaximized
                    : state.testFlag(Qt::WindowMinimized) ? StateMinimized
                                                          : StateNormal);
}

bool LoadWindowPlacement(TCustomIniFile& ini, const QString& section, QMainWindow& window) {
    if (!ini.ValueExists(section, WidthKey) || !ini.ValueExists(section, HeightKey)) return false;
    const QRect current = window.geometry();
    const int width = ini.ReadInteger(section, WidthKey, current.width());
    const int height = ini.ReadInteger(section, HeightKey, current.height());
    if (width <= 0 || height <= 0) return false;
    window.setGeometry(ini.ReadInteger(section, LeftKey, current.left()),
                       ini.ReadInteger(section, TopKey, current.top()), width, height);
    const QString state = ini.ReadString(section, StateKey, StateNormal);
    if (state.compare(StateMaximized, Qt::CaseInsensitive) == 0)
        window.setWindowState(Qt::WindowMaximized);
    else if (state.compare(StateMinimized, Qt::CaseInsensitive) == 0)
        window.setWindowState(Qt::WindowMinimized);
    else
        window.setWindowState(Qt::WindowNoState);
    return true;
}

QRect FirstRunGeometry(const QRect& screen) {
    return {screen.left() + FirstRunMargin, screen.top() + FirstRunMargin,
            screen.width() - 2 * FirstRunMargin, screen.height() - 2 * FirstRunMargin};
}
