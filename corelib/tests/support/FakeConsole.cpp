/*
 * Routes actions and user events through the fake console and logs the steps as text. An action
 * goes to the hookers in turn, then to the console's own handler or else to the active module, and
 * afterwards the hookers get the after-call. A user event also starts with the hookers, but then
 * walks the open modules instead of asking just the active one. The catalog part looks up groups,
 * documents and runners in containers that a test fills.
 */
#include "support/FakeConsole.h"

#include <variant/SysUtils.h>

#include <algorithm>

namespace {

QString Code(quint32 code) {
    return QString::number(code);
}

// Compares the pointers, not the objects behind them, so two groups with the same caption are
// still different items. An item that isn't in the list gives -1.
template <class T> int IndexIn(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    const auto found = std::find(list.begin(), list.end(), item);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

} // namespace

// --- FakeModule, FakeHooker ---

void FakeModule::ActionExecute(TConsoleAction action, Variant&, bool& handled) {
    m_log << m_name + QStringLiteral(".action ") + Code(action);
    handled = handlesActions;
}

void FakeModule::UserEventExecute(TObject*, quint32 event, Variant&, bool& handled) {
    m_log << m_name + QStringLiteral(".event ") + Code(event);
    handled = handlesEvents;
}

void FakeHooker::ActionExecute(TConsoleAction action, Variant&, bool& handled) {
    m_log << m_name + QStringLiteral(".before ") + Code(action);
    handled = handlesActions;
}

void FakeHooker::AfterActionExecute(TConsoleAction action, const Variant&) {
    m_log << m_name + QStringLiteral(".after ") + Code(action);
}

void FakeHooker::UserEventExecute(TObject*, quint32 event, Variant&, bool& handled) {
    m_log << m_name + QStringLiteral(".event ") + Code(event);
    handled = handlesEvents;
}

void FakeHooker::NotifySettingsChanged(int kind, const Variant&) {
    m_log << m_name + QStringLiteral(".settings ") + Code(kind);
}

// --- FakeModules ---

std::shared_ptr<IConsoleModule> FakeModules::GetActiveModule() {
    // The bounds test turns -1, or an index left past the end after modules were removed, into
    // null.
    return active >= 0 && active < GetCount() ? modules[active] : nullptr;
}

void FakeModules::EnumModules(const TEnumModulesProc& callback) {
    if (!callback) return;
    bool stop = false;
    for (const auto& module : modules) {
        callback(module, stop);
        if (stop) break;
    }
}

void FakeModules::RemoveModule(const std::shared_ptr<IConsoleModule>& module) {
    const int index = IndexIn(modules, module);
    if (index >= 0) modules.erase(modules.begin() + index);
}

// --- FakeConsole ---

FakeConsole::FakeConsole(QStringList& log) : m_log(log) {
    // An action's number is its position in this list. The built-in names go in first, so the
    // first newly registered name gets the number after the last built-in one.
    for (const auto& action : cInternalConsoleActions)
        m_actionNames << QLatin1String(action.ActionName);
}

int FakeConsole::RegisterAction(const QString& name, const QString&, const QString&, const QString&, int,
                                const QImage&, const QString&) {
    // A known name, in any letter case, gives back its old number and records nothing new.
    const int known = IndexOfActionName(name);
    if (known >= 0) return known;
    m_actionNames << name;
    actionObjectNames.insert(name, GetActionObjectName(name));
    menuItemNames.insert(name, GetMenuItemName(name));
    return static_cast<int>(m_actionNames.size()) - 1;
}

int FakeConsole::IndexOfActionName(const QString& name) {
    for (int i = 0; i < m_actionNames.size(); ++i)
        if (m_actionNames[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString FakeConsole::GetActionName(TConsoleAction action) {
    return m_actionNames.value(action);
}

bool FakeConsole::ExecuteAction(TConsoleAction action, Variant& params) {
    bool handled = false;
    for (const auto& hooker : m_hookers.Snapshot()) {
        // Stops at the first hooker that handles the action; a later one could otherwise set the
        // flag back to false.
        if (handled) break;
        if (const auto events = Supports<IActionsEvents>(hooker))
            events->ActionExecute(action, params, handled);
    }
    if (!handled && ownActions.test(action)) {
        // Logged before the handler runs, so the entry stays even when the handler raises; the
        // after-calls below are then skipped.
        m_log << QStringLiteral("console.action ") + Code(action);
        if (onOwnAction) onOwnAction(action, params);
        handled = true;
    } else if (!handled && ConsoleModulesInterface) {
        if (const auto document = Supports<IActionsEvents>(ConsoleModulesInterface->GetActiveModule()))
            document->ActionExecute(action, params, handled);
    }
    // Hookers get the after-call whether or not the action was handled. With FakeHookers h1 and h2
    // and action 7 handled by h1, the log reads "h1.before 7", "h1.after 7", "h2.after 7".
    for (const auto& hooker : m_hookers.Snapshot())
        if (const auto events = Supports<IActionsEvents>(hooker)) events->AfterActionExecute(action, params);
    return handled;
}

void FakeConsole::AddHooker(const IInterfacePtr& listener) {
    // A listener added twice would otherwise get each call twice.
    if (m_hookers.IndexOf(listener) < 0) m_hookers.Add(listener);
}

void FakeConsole::UpdateActionsState(TObject* sender) {
    ++updates;
    lastUpdateSender = sender;
}

void FakeConsole::NotifySettingsChanged(int kind, const Variant& value) {
    for (const auto& hooker : m_hookers.Snapshot())
        if (const auto events = Supports<ICommonEvents>(hooker)) events->NotifySettingsChanged(kind, value);
}

quint32 FakeConsole::RegisterUserEvent(const QString& name) {
    // Numbers start at 1: the first name gets 1, the second 2, and the first name again in another
    // letter case gives 1.
    for (int i = 0; i < m_eventNames.size(); ++i)
        if (m_eventNames[i].compare(name, Qt::CaseInsensitive) == 0) return i + 1;
    m_eventNames << name;
    return static_cast<quint32>(m_eventNames.size());
}

bool FakeConsole::SendUserEvent(TObject* sender, quint32 event, Variant& params) {
    bool handled = false;
    for (const auto& hooker : m_hookers.Snapshot()) {
        if (handled) break;
        if (const auto events = Supports<IConsoleEvents>(hooker))
            events->UserEventExecute(sender, event, params, handled);
    }
    if (!handled && ConsoleModulesInterface) {
        ConsoleModulesInterface->EnumModules([&](const std::shared_ptr<IConsoleModule>& module, bool& stop) {
            if (const auto events = Supports<IConsoleEvents>(module))
                events->UserEventExecute(sender, event, params, handled);
            // Ends the walk at the module that handled the event, before the next one can
            // overwrite the flag.
            stop = handled;
        });
    }
    return handled;
}

// --- FakeContents ---

void FakeContents::InsertGroup(int index, const std::shared_ptr<IContentsGroup>& group) {
    // The index must lie between 0 and the current size. A group already in the list stays where
    // it is.
    if (IndexOfGroup(group) < 0) groups.insert(groups.begin() + index, group);
}

void FakeContents::RemoveGroup(const std::shared_ptr<IContentsGroup>& group) {
    const int index = IndexOfGroup(group);
    if (index >= 0) groups.erase(groups.begin() + index);
}

int FakeContents::IndexOfGroup(const std::shared_ptr<IContentsGroup>& group) {
    return IndexIn(groups, group);
}

std::shared_ptr<IContentsGroup> FakeContents::GroupByID(const QString& id) {
    for (const auto& group : groups)
        if (group->GetID() == id) return group;
    return nullptr;
}

std::shared_ptr<IConsoleModule> FakeContents::RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                          TQzParams*, TQzRunModuleFormStyle formStyle,
                                                          TQzRunParamsMode paramsMode) {
    // The run is logged before the lookup, so an unknown node still leaves an entry and yields
    // null.
    m_log << QStringLiteral("contents.run %1 %2 %3 %4")
                 .arg(GUIDToString(nodeID), GUIDToString(contentsID))
                 .arg(formStyle)
                 .arg(paramsMode);
    return documents.value(GUIDToString(nodeID));
}

std::shared_ptr<IConsoleModule> FakeContents::RunModule(const QString& moduleName, const QString& caption,
                                                        TDocumentRunMode mode, TQzParams*) {
    m_log << QStringLiteral("contents.module %1 %2").arg(moduleName).arg(mode);
    const auto module = runners.value(moduleName);
    // Unlike an unknown node, a module without a runner raises. The message names the module, or
    // the caption when the module name is empty.
    if (!module)
        throw Exception(Format(
            QStringLiteral("Ошибка запуска \"%s\"! Не зарегистрирован модуль запуска для данного модуля!"),
            {moduleName.isEmpty() ? caption : moduleName}));
    return module;
}

// --- FakeGroup ---

int FakeGroup::IndexOfPage(const std::shared_ptr<IContentsPage>& page) {
    return IndexIn(m_pages, page);
}

void FakeGroup::RemovePage(const std::shared_ptr<IContentsPage>& page) {
    const int index = IndexOfPage(page);
    if (index >= 0) m_pages.erase(m_pages.begin() + index);
}

// --- ConsoleScope ---

ConsoleScope::ConsoleScope()
    : console(std::make_shared<FakeContents>(log)), modules(std::make_shared<FakeModules>()) {
    // One object serves as both console and catalog, so hookers and registered names are the same
    // through either variable.
    ConsoleInterface = console;
    ContentsInterface = console;
    ConsoleModulesInterface = modules;
}

ConsoleScope::~ConsoleScope() {
    // The console holds a reference to this scope's log. Variables left set would keep the console
    // alive after that list is destroyed.
    ConsoleInterface.reset();
    ContentsInterface.reset();
    ConsoleModulesInterface.reset();
}
