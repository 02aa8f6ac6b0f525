/*
 * Keeps the console plug-in alive between package registration and unregistration. Registering
 * creates the plug-in and then adds the items of MDRegAddDocItems.h; unregistering undoes the two
 * steps in reverse order.
 */
#include "plugFormEdit.h"

#include "formedit/MDRegAddDocItems.h"

#include <corelib/PackageEntry.h>

namespace {

// The holder is built on first use and starts empty, so asking before registration gives nullptr.
TConsolePluginPtr<TConsolePlugin>& ThePlugin() {
    static TConsolePluginPtr<TConsolePlugin> plugin;
    return plugin;
}

} // namespace

TConsolePlugin::TConsolePlugin() {
    setObjectName(QStringLiteral("ConsolePlugin"));
    PluginInfo.PluginID = FormEditPluginID;
    PluginInfo.PluginVersion = QStringLiteral("5.0");
    PluginInfo.Description = QStringLiteral("Редактор форм и запросов");
    GroupCaption = QStringLiteral("Утилиты");
    GroupID = QStringLiteral("UtilsGroup");
}

TConsolePlugin* FormEditConsolePlugin() {
    return ThePlugin().get();
}

void VornaPackageRegister() {
    ThePlugin() = CreateConsolePlugin<TConsolePlugin>();
    RegisterMDAddDocItems();
}

void VornaPackageUnregister() {
    UnregisterMDAddDocItems();
    ThePlugin().reset();
}

const char* VornaPackageDescription() {
    return "Редактор форм и запросов";
}
