#pragma once
// The base classes of console plug-ins: TCustomQzConsolePlugin (identity, commands, settings
// events) and TQzConsolePlugin (adds user events). A plug-in package makes one instance with
// CreateConsolePlugin in its register entry and frees it in its unregister entry, so that the
// plug-in and everything it owns (its commands, its Qt children) are gone before the library
// is unloaded:
//
//   static TConsolePluginPtr<TMyPlugin> ConsolePlugin;
//   void VornaPackageRegister() { ConsolePlugin = CreateConsolePlugin<TMyPlugin>(); }
//   void VornaPackageUnregister() { ConsolePlugin.reset(); }
//
// Once made, the plug-in is known to the console: it listens to the console's services
// (ConsoleInterface; a page plug-in to ContentsInterface as well) and its commands are console
// actions with bar buttons. The console then calls it, over a session, in this order:
//
//   OnBeforeLoadSettings, OnAfterLoadSettings   around loading the console's bar and menu settings
//   OnFirstRun                                  after loading, only on the plug-in's first run for
//                                               the user
//   OnUpdateCommandState, UpdateActionsState    whenever the console refreshes its actions' state
//   command OnExecute, ActionExecute,           when an action runs
//   AfterActionExecute
//   UserEventExecute                            a user event sent to the console
//   DoNotifySettingsChanged                     settings changed
//   NotifyCustomizingForm                       the user starts or ends customizing the bars
//   OnBeforeSaveSettings, DoAfterSaveSettings   around saving the console's settings at shut-down
//
// The first-run mark is kept per user in the registry, under the plug-in's settings key
// (SettingsKey), written when the console saves its settings after that first run: a console
// that never saved its bars runs the first-run step again next time.
//
// Outside the console (ConsoleInterface empty) a plug-in registers nothing and hears nothing.
// Main thread only.

#include "pluginhost/PluginCommands.h"

#include <corelib/ConsoleIntf.h>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TPluginServiceHook;

struct TQzPluginInfo {
    QString Author;
    QString Description;
    QString Copyright;
    // Identifies the plug-in (its settings key among them).
    QString PluginID;
    QString PluginVersion;
};

using TPluginNotifyEvent = std::function<void(TObject* sender)>;

class TCustomQzConsolePlugin : public QObject, public TNoRefCountInterfacedObject {
    Q_OBJECT
public:
    // `contentsCommands`: the commands are TQzContentsPluginCommand (a page plug-in's).
    explicit TCustomQzConsolePlugin(QObject* owner = nullptr, bool contentsCommands = false);
    ~TCustomQzConsolePlugin() override;

    TQzPluginInfo PluginInfo;
    TQzPluginCommands& Commands() noexcept { return m_commands; }
    const TQzPluginCommands& Commands() const noexcept { return m_commands; }
    // The command of that name, ignoring case; nullptr when none.
    TQzPluginCommand* GetCommandNames(const QString& name) const { return m_commands.ByName(name); }

    TPluginNotifyEvent OnBeforeLoadSettings;
    TPluginNotifyEvent OnAfterLoadSettings;
    TPluginNotifyEvent OnFirstRun;
    TPluginNotifyEvent OnUpdateCommandState;
    TPluginNotifyEvent OnBeforeSaveSettings;

    // Called by the host, in the order above.
    // The two console action sets: every updated command bound to a console action gets its
    // Enabled. An override calls this first and may then remove members.
    virtual void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible);
    // True when handled: here, when the command bound to the console action handled it.
    virtual bool ActionExecute(TConsoleAction action, Variant& params);
    virtual void AfterActionExecute(TConsoleAction action, const Variant& params);
    // True when handled; false here.
    virtual bool UserEventExecute(TObject* sender, quint32 eventID, Variant& params);
    virtual void DoNotifySettingsChanged(int code, const Variant& value);
    virtual void NotifyCustomizingForm(TObject* form, bool customizing);

    // The plug-in's per-user registry key: the console's plug-in key followed by PluginID (the
    // class name when it has none), a backslash in it read as "_".
    QString SettingsKey() const;

    // Made known to the console (CreateConsolePlugin calls it once the instance is complete):
    // it listens to the console's services, RegisterCommands, then DoAfterRegisterCommands.
    virtual void AfterConstruction();
    // Unknown to the console again (the plug-in's deleter calls it while the instance is still
    // complete); the destructor does it too for a plug-in freed otherwise.
    virtual void BeforeDestruction();

protected:
    // Binds every command to its action: a console action of its name (registered when new),
    // or, for a command that stands for a catalog action, that action.
    virtual void RegisterCommands();
    // After the commands are actions: the console refreshes its actions' state.
    virtual void DoAfterRegisterCommands();
    // After the console saved its settings: the first-run mark, when this run was the first.
    virtual void DoAfterSaveSettings();
    // A catalog action that a command stands for runs: the command's OnExecute; true when
    // handled.
    virtual bool ContentsActionExecute(TQzPluginCommand* command, Variant& params);

private:
    friend class TPluginServiceHook;
    void DoBeforeLoadSettings();
    void DoAfterLoadSettings();
    void DoBeforeSaveSettings();
    void DoUpdateCommandState();
    void UpdateContentsActionsState(TConsoleActions& enabled);
    bool RunCommand(TQzPluginCommand* command);
    bool ReadFirstRunDone() const;
    void WriteFirstRunDone() const;
    void Unhook();

    TQzPluginCommands m_commands;
    std::shared_ptr<TPluginServiceHook> m_consoleHook;
    std::shared_ptr<TPluginServiceHook> m_contentsHook;
    std::weak_ptr<IActionsIntf> m_console;
    std::weak_ptr<IActionsIntf> m_contents;
    bool m_settingsLoaded = false;
    bool m_firstRunToMark = false;
};

class TQzConsolePlugin : public TCustomQzConsolePlugin {
    Q_OBJECT
public:
    using TCustomQzConsolePlugin::TCustomQzConsolePlugin;

    TQzUserEventExecute OnUserEventExecute;

    // OnUserEventExecute decides; false without it.
    bool UserEventExecute(TObject* sender, quint32 eventID, Variant& params) override;
};

// Frees a plug-in the way its package must: unknown to the console first, then destroyed.
struct TConsolePluginDeleter {
    void operator()(TCustomQzConsolePlugin* plugin) const;
};
template <class T> using TConsolePluginPtr = std::unique_ptr<T, TConsolePluginDeleter>;

// The one instance of a plug-in, made known to the console.
template <class T, class... Args> TConsolePluginPtr<T> CreateConsolePlugin(Args&&... args) {
    TConsolePluginPtr<T> plugin(new T(std::forward<Args>(args)...));
    plugin->AfterConstruction();
    return plugin;
}
