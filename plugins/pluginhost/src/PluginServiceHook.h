#pragma once
// What a plug-in hears from one of the console's services: the console services (settings
// events, console actions, user events, customizing) or the catalog services (the catalog
// actions its commands stand for). The console tells both services' listeners of its settings
// load and save; the plug-in takes them from the console services only. Settings changes are
// taken from either, as each service announces its own.

#include <corelib/ConsoleIntf.h>

class TCustomQzConsolePlugin;

enum TPluginService { psConsole, psContents };

class TPluginServiceHook final : public TObject,
                                 public virtual IActionsEvents,
                                 public virtual ICommonEvents,
                                 public virtual IConsoleEvents {
public:
    TPluginServiceHook(TCustomQzConsolePlugin& plugin, TPluginService service)
        : m_plugin(plugin), m_service(service) {}

    // IActionsEvents
    void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) override;
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;
    void AfterActionExecute(TConsoleAction action, const Variant& params) override;

    // ICommonEvents
    void BeforeLoadSettings() override;
    void AfterLoadSettings() override;
    void BeforeSaveSettings() override;
    void AfterSaveSettings() override;
    void NotifySettingsChanged(int kind, const Variant& value) override;

    // IConsoleEvents
    void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) override;
    void NotifyCustomizingForm(TObject* sender, bool customizing) override;

private:
    bool OfConsole() const noexcept { return m_service == psConsole; }

    TCustomQzConsolePlugin& m_plugin;
    TPluginService m_service;
};
