/*
 * Ties a plug-in's commands and events to the console through hook objects. AfterConstruction
 * hooks the console and, for page commands, the catalog service too, then binds each command to an
 * action code. After that the services call the hooks, which sort the calls by service and pass
 * them to the plug-in: command states go out through the action sets, and executed actions come
 * back to the commands' handlers. The hooks refer to the plug-in, so they must be removed before
 * it is destroyed. The first-run mark is read after the first settings load and written after a
 * save.
 */
#include "pluginhost/ConsolePlugin.h"

#include "PluginServiceHook.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>

#include <registry/TRegistry.h>

#include <QtDebug>

namespace {

const QString FirstRunDoneValue = QStringLiteral("FirstRunDone");

} // namespace

// --- TPluginServiceHook ---

void TPluginServiceHook::UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) {
    // The plug-in's handler runs first, so that the Enabled and Visible values it sets are the
    // ones copied into the sets below. With both hooks in place it runs once for each service's
    // refresh.
    m_plugin.DoUpdateCommandState();
    if (OfConsole())
        m_plugin.UpdateActionsState(enabled, visible);
    else
        m_plugin.UpdateContentsActionsState(enabled);
}

void TPluginServiceHook::ActionExecute(TConsoleAction action, Variant& params, bool& handled) {
    // An action already handled by someone else is left alone, and its flag is not overwritten.
    if (handled) return;
    if (OfConsole()) {
        handled = m_plugin.ActionExecute(action, params);
        return;
    }
    // The lookup names the service as well as the code, so a console command bound to the same
    // number is not run by mistake.
    if (TQzPluginCommand* command = m_plugin.Commands().CommandByAction(cakContents, action))
        handled = m_plugin.ContentsActionExecute(command, params);
}

void TPluginServiceHook::AfterActionExecute(TConsoleAction action, const Variant& params) {
    if (OfConsole()) m_plugin.AfterActionExecute(action, params);
}

// A page plug-in has two hooks; the check on the service keeps its settings events from being
// raised by both.
void TPluginServiceHook::BeforeLoadSettings() {
    if (OfConsole()) m_plugin.DoBeforeLoadSettings();
}

void TPluginServiceHook::AfterLoadSettings() {
    if (OfConsole()) m_plugin.DoAfterLoadSettings();
}

void TPluginServiceHook::BeforeSaveSettings() {
    if (OfConsole()) m_plugin.DoBeforeSaveSettings();
}

void TPluginServiceHook::AfterSaveSettings() {
    if (OfConsole()) m_plugin.DoAfterSaveSettings();
}

// Passed on from either service, unlike the neighbouring notices, so an override in a page plug-in
// may be called through both hooks.
void TPluginServiceHook::NotifySettingsChanged(int kind, const Variant& value) {
    m_plugin.DoNotifySettingsChanged(kind, value);
}

void TPluginServiceHook::UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) {
    if (OfConsole() && !handled) handled = m_plugin.UserEventExecute(sender, event, params);
}

void TPluginServiceHook::NotifyCustomizingForm(TObject* sender, bool customizing) {
    if (OfConsole()) m_plugin.NotifyCustomizingForm(sender, customizing);
}

// --- TCustomQzConsolePlugin ---

TCustomQzConsolePlugin::TCustomQzConsolePlugin(QObject* owner, bool contentsCommands)
    : QObject(owner), m_commands(contentsCommands) {}

// After BeforeDestruction the hooks are already reset and this does nothing. For a plug-in freed
// directly it is the last chance to remove them while the object they refer to still exists.
TCustomQzConsolePlugin::~TCustomQzConsolePlugin() {
    Unhook();
}

// Must run on the complete object, because RegisterCommands and DoAfterRegisterCommands are
// virtual and a constructor would not reach a descendant's overrides.
void TCustomQzConsolePlugin::AfterConstruction() {
    if (const std::shared_ptr<IActionsIntf> console = ConsoleInterface) {
        m_consoleHook = std::make_shared<TPluginServiceHook>(*this, psConsole);
        console->AddHooker(m_consoleHook);
        // Held weakly, so the plug-in does not keep the service alive; Unhook skips the removal
        // when the service has gone first.
        m_console = console;
    }
    // Only a page plug-in's commands stand for catalog actions.
    if (const std::shared_ptr<IActionsIntf> contents = ContentsInterface;
        contents && m_commands.ContentsCommands()) {
        m_contentsHook = std::make_shared<TPluginServiceHook>(*this, psContents);
        contents->AddHooker(m_contentsHook);
        m_contents = contents;
    }
    // Binding comes before the refresh: a command that is still cakNone would be passed over when
    // the states are collected.
    RegisterCommands();
    DoAfterRegisterCommands();
}

void TCustomQzConsolePlugin::BeforeDestruction() {
    Unhook();
}

// Can be called repeatedly: each hook is reset after its removal, so a second call finds nothing
// to do.
void TCustomQzConsolePlugin::Unhook() {
    if (m_consoleHook) {
        if (const auto console = m_console.lock()) console->RemoveHooker(m_consoleHook);
        m_consoleHook.reset();
    }
    if (m_contentsHook) {
        if (const auto contents = m_contents.lock()) contents->RemoveHooker(m_contentsHook);
        m_contentsHook.reset();
    }
}

void TCustomQzConsolePlugin::RegisterCommands() {
    const std::shared_ptr<IConsoleIntf> console = ConsoleInterface;
    // Without a console the commands stay at cakNone and -1, and both state updates skip them.
    if (!console) return;
    for (int i = 0; i < m_commands.Count(); ++i) {
        TQzPluginCommand* command = m_commands.GetItem(i);
        // A plain command answers -1 here and goes on to be registered. A page command named
        // actAddFolder gets a code of 0 or more when the catalog has that action, and is bound to
        // it without a new console action.
        if (const int catalogCode = command->CatalogActionCode(); catalogCode >= 0) {
            command->Bind(cakContents, catalogCode);
            continue;
        }
        const int code =
            console->RegisterAction(command->Name, command->Caption, command->Hint, command->Category,
                                    command->ShortCut, command->Bitmap, command->SubMenuName);
        command->Bind(cakConsole, code);
    }
}

void TCustomQzConsolePlugin::DoAfterRegisterCommands() {
    if (const auto console = m_console.lock()) console->UpdateActionsState(this);
}

void TCustomQzConsolePlugin::DoBeforeLoadSettings() {
    if (OnBeforeLoadSettings) OnBeforeLoadSettings(this);
}

void TCustomQzConsolePlugin::DoAfterLoadSettings() {
    if (OnAfterLoadSettings) OnAfterLoadSettings(this);
    // The first run is looked for once, at the console's start.
    if (m_settingsLoaded) return;
    // Set before OnFirstRun is raised, so that a settings load started from that handler stops at
    // the check above. OnAfterLoadSettings is still raised on each load.
    m_settingsLoaded = true;
    if (ReadFirstRunDone()) return;
    // Kept in memory until DoAfterSaveSettings; a session that ends without a save leaves no mark.
    m_firstRunToMark = true;
    if (OnFirstRun) OnFirstRun(this);
}

void TCustomQzConsolePlugin::DoUpdateCommandState() {
    if (OnUpdateCommandState) OnUpdateCommandState(this);
}

void TCustomQzConsolePlugin::UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) {
    for (int i = 0; i < m_commands.Count(); ++i) {
        const TQzPluginCommand* command = m_commands.GetItem(i);
        // The kind check also keeps out unbound commands, whose ActionID of -1 is no valid
        // position in the sets.
        if (command->ActionKind() != cakConsole || command->UpdateCommandMode == ucmNever) continue;
        // Hiding a command disables it as well: Enabled true with Visible false clears both bits,
        // so the hidden action cannot be run by its key.
        enabled.set(size_t(command->ActionID()), command->Enabled && command->Visible);
        visible.set(size_t(command->ActionID()), command->Visible);
    }
}

void TCustomQzConsolePlugin::UpdateContentsActionsState(TConsoleActions& enabled) {
    for (int i = 0; i < m_commands.Count(); ++i) {
        const TQzPluginCommand* command = m_commands.GetItem(i);
        if (command->ActionKind() != cakContents || command->UpdateCommandMode == ucmNever) continue;
        // The catalog gets just the Enabled state; a command's Visible has no effect on a catalog
        // action.
        enabled.set(size_t(command->ActionID()), command->Enabled);
    }
}

// A missing command or handler counts as not handled, which lets ActionExecute pass on a lookup
// that found nothing.
bool TCustomQzConsolePlugin::RunCommand(TQzPluginCommand* command) {
    bool handled = false;
    if (command && command->OnExecute) command->OnExecute(command, handled);
    return handled;
}

bool TCustomQzConsolePlugin::ActionExecute(TConsoleAction action, Variant&) {
    return RunCommand(m_commands.CommandByAction(cakConsole, action));
}

void TCustomQzConsolePlugin::AfterActionExecute(TConsoleAction, const Variant&) {}

bool TCustomQzConsolePlugin::ContentsActionExecute(TQzPluginCommand* command, Variant&) {
    return RunCommand(command);
}

bool TCustomQzConsolePlugin::UserEventExecute(TObject*, quint32, Variant&) {
    return false;
}

void TCustomQzConsolePlugin::DoNotifySettingsChanged(int, const Variant&) {}

void TCustomQzConsolePlugin::NotifyCustomizingForm(TObject*, bool) {}

void TCustomQzConsolePlugin::DoBeforeSaveSettings() {
    if (OnBeforeSaveSettings) OnBeforeSaveSettings(this);
}

void TCustomQzConsolePlugin::DoAfterSaveSettings() {
    if (!m_firstRunToMark) return;
    WriteFirstRunDone();
    // Cleared even if the write failed, since WriteFirstRunDone catches the error; a later save in
    // this session does not try again.
    m_firstRunToMark = false;
}

QString TCustomQzConsolePlugin::SettingsKey() const {
    QString id = PluginInfo.PluginID.isEmpty() ? ClassName() : PluginInfo.PluginID;
    // Keeps the ID to a single key level: "Tools\View" becomes "Tools_View" instead of a key View
    // inside Tools.
    id.replace(u'\\', u'_');
    return TDeskClientSettings::GetRegistryBase(2) + u'\\' + id;
}

bool TCustomQzConsolePlugin::ReadFirstRunDone() const {
    try {
        TRegistry registry(HKEY_CURRENT_USER);
        // A missing key or value gives false, which means a first run; the value is read only once
        // it is known to exist.
        return registry.OpenKeyReadOnly(SettingsKey()) && registry.ValueExists(FirstRunDoneValue) &&
               registry.ReadBool(FirstRunDoneValue);
    } catch (const std::exception& e) {
        // Better to skip the first-run step once than to repeat it on every start.
        qWarning("Параметры модуля %s не прочитаны: %s", qUtf8Printable(SettingsKey()), e.what());
        // As this also leaves m_firstRunToMark false, no mark is written and the next start looks
        // again.
        return true;
    }
}

void TCustomQzConsolePlugin::WriteFirstRunDone() const {
    try {
        TRegistry registry(HKEY_CURRENT_USER);
        if (registry.OpenKey(SettingsKey(), true)) registry.WriteBool(FirstRunDoneValue, true);
    } catch (const std::exception& e) {
        // The console is closing: the next start runs the first-run step again.
        qWarning("Параметры модуля %s не сохранены: %s", qUtf8Printable(SettingsKey()), e.what());
    }
}

// --- TQzConsolePlugin ---

bool TQzConsolePlugin::UserEventExecute(TObject* sender, quint32 eventID, Variant& params) {
    bool handled = false;
    if (OnUserEventExecute) OnUserEventExecute(sender, eventID, params, handled);
    return handled;
}

// --- TConsolePluginDeleter ---

void TConsolePluginDeleter::operator()(TCustomQzConsolePlugin* plugin) const {
    if (!plugin) return;
    // Called before delete so that a descendant's override still runs on a whole object; from the
    // base destructor it would no longer be reached.
    plugin->BeforeDestruction();
    delete plugin;
}
