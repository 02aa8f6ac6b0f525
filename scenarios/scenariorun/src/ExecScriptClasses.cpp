/*
 * Runs script routines and holds what they need. A container carries the script's text, language,
 * routine name and parameters; a holder keeps containers to be found by name; the executor loads a
 * container into its scripter and calls the routine. Values travel from the container's parameters
 * into the call and, for var parameters, back again, with the container's two events around the
 * call. The services class creates these objects as shared pointers, which the executor depends
 * on.
 */
#include "scenariorun/ExecScriptClasses.h"

#include <corelib/Persistent.h>
#include <script/DCScripter.h>
#include <script/ScriptValues.h>

#include <algorithm>

namespace {

// The one bounds check for the lists here. It returns a reference into the vector, which holds
// only until the vector changes.
template <class Item> const std::shared_ptr<Item>& ItemAt(const std::vector<std::shared_ptr<Item>>& items, int index) {
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items[static_cast<size_t>(index)];
}

} // namespace

// ---------------------------------------------------------------- TScriptParams

std::shared_ptr<IScriptParam> TScriptParams::GetParam(int index) { return ItemAt(m_items, index); }

// The first match wins. An unknown name gives null, whereas a bad index in GetParam throws.
std::shared_ptr<IScriptParam> TScriptParams::GetParamByName(const QString& name) {
    for (const auto& param : m_items)
        if (param->GetName().compare(name, Qt::CaseInsensitive) == 0) return param;
    return nullptr;
}

std::shared_ptr<IScriptParam> TScriptParams::CreateParam() {
    // The new parameter is shared between the list and the caller, so values set later through the
    // result are seen by the script call.
    return m_items.emplace_back(std::make_shared<TScriptParam>());
}

std::shared_ptr<IScriptParam> TScriptParams::CreateParam(const QString& name, TScriptParamType paramType,
                                                         const Variant& value) {
    return m_items.emplace_back(std::make_shared<TScriptParam>(name, paramType, value));
}

void TScriptParams::Remove(int index) {
    // Called for its bounds check alone: a bad index throws before erase is reached.
    ItemAt(m_items, index);
    m_items.erase(m_items.begin() + index);
}

// ---------------------------------------------------------------- TScriptContainer

void TScriptContainer::BeforeExecuteEvent(const std::shared_ptr<IScriptExecutor>& executor) {
    if (OnBeforeExecute) OnBeforeExecute(*this, executor);
}

void TScriptContainer::AfterExecuteEvent(const std::shared_ptr<IScriptExecutor>& executor) {
    if (OnAfterExecute) OnAfterExecute(*this, executor);
}

// ---------------------------------------------------------------- TScriptHolder

int TScriptHolder::Add(const std::shared_ptr<IScriptContainer>& container) {
    m_items.push_back(container);
    return static_cast<int>(m_items.size()) - 1;
}

void TScriptHolder::Remove(const std::shared_ptr<IScriptContainer>& container) {
    // Compares pointers, not names, and takes out one occurrence; a container added twice stays in
    // the list once.
    const auto found = std::find(m_items.begin(), m_items.end(), container);
    if (found != m_items.end()) m_items.erase(found);
}

std::shared_ptr<IScriptContainer> TScriptHolder::GetScript(int index) { return ItemAt(m_items, index); }

std::shared_ptr<IScriptContainer> TScriptHolder::GetScriptByName(const QString& name) {
    // The list accepts null containers, hence the test before the name is read.
    for (const auto& container : m_items)
        if (container && container->GetName().compare(name, Qt::CaseInsensitive) == 0) return container;
    return nullptr;
}

// ---------------------------------------------------------------- TScriptExecutor

TScriptExecutor::TScriptExecutor() : m_scripter(std::make_unique<TDCScripter>()) {
    // A script error reaches the caller with its text, never as a quiet false.
    m_scripter->SetUseExceptions(true);
}

TScriptExecutor::~TScriptExecutor() = default;

void TScriptExecutor::AddObjectToScript(TObject* object, const QString& name, bool flag) {
    m_scripter->AddObjectToScript(ScriptObject(object), name, flag);
}

void TScriptExecutor::RemoveItem(const QString& name) { m_scripter->RemoveItem(name); }

Variant TScriptExecutor::ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name) {
    // A null holder and an unknown name end in the same error, which carries the name asked for.
    std::shared_ptr<IScriptContainer> container = holder ? holder->GetScriptByName(name) : nullptr;
    if (!container) throw Exception(RoutineNotFoundText.arg(name));
    return ExecuteScript(container);
}

Variant TScriptExecutor::ExecuteScript(const std::shared_ptr<IScriptContainer>& container) {
    // The container's name is the routine to call. A null container and an unnamed one are refused
    // alike, before the scripter is touched.
    const QString routine = container ? container->GetName() : QString();
    if (routine.isEmpty()) throw Exception(UndefinedScriptText);
    // A script may open a window and with it a nested event loop in which the last outside
    // reference goes: the executor stays until the call is over.
    const std::shared_ptr<TScriptExecutor> self = shared_from_this();

    // The scripter is shared by successive calls, so language and text are set anew each time.
    m_scripter->SetLanguage(container->GetScriptLanguage());
    m_scripter->SetScript(container->GetScript());
    const std::shared_ptr<IScriptParams> params = container->GetParams();
    // The count is taken before the event and the values after it: a handler may change values but
    // must leave the number of parameters alone.
    const int count = params ? params->GetCount() : 0;

    container->BeforeExecuteEvent(self);
    // The routine takes its parameters in the reverse of the container's order.
    std::vector<Variant> args(static_cast<size_t>(count));
    // With parameters a, b, c the arguments become c, b, a: i = 2 fills slot 0 and i = 0 fills
    // slot 2.
    for (int i = count - 1; i >= 0; --i) args[static_cast<size_t>(count - 1 - i)] = params->GetParam(i)->GetValue();

    // By now the before event has run. The after event follows only a call that returned, not one
    // that threw.
    if (!m_scripter->MethodExists(routine)) throw Exception(RoutineNotFoundText.arg(routine));
    Variant result;
    m_scripter->DispatchMethod(routine, args, result);

    // Uses the same mirrored index to bring results back: of three parameters, the first reads
    // slot 2. Parameters of other types keep their values even if the routine changed its
    // arguments.
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<IScriptParam> param = params->GetParam(i);
        if (param->GetParamType() == sptVar) param->SetValue(args[static_cast<size_t>(count - 1 - i)]);
    }
    container->AfterExecuteEvent(self);
    return result;
}

// ---------------------------------------------------------------- TActionScriptingServices

std::shared_ptr<IScriptExecutor> TActionScriptingServices::CreateExecutor() {
    // Shared ownership is required, because ExecuteScript calls shared_from_this, which throws for
    // an object no shared pointer owns.
    return std::make_shared<TScriptExecutor>();
}

std::shared_ptr<IScriptContainer> TActionScriptingServices::CreateScriptContainer() {
    return std::make_shared<TScriptContainer>();
}

std::shared_ptr<IScriptHolder> TActionScriptingServices::CreateScriptHolder() {
    return std::make_shared<TScriptHolder>();
}

Variant TActionScriptingServices::VarFromObject(TObject* object) { return ScriptObject(object); }
