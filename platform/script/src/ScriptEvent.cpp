/*
 * Lets a host fire a script handler known by routine name. Only a weak anchor to the engine is
 * held, so an event may outlive its engine: it then counts as unassigned and Call returns false.
 */
#include "script/ScriptEvent.h"

#include "RegistryHost.h"
#include "script/DCScripter.h"

bool TScriptEvent::Assigned() const {
    return !m_routine.isEmpty() && !m_anchor.expired();
}

bool TScriptEvent::Call(std::vector<Variant>& args, Variant& result) const {
    // Held until the dispatch returns; a separate expired() test could let the anchor go in
    // between.
    const std::shared_ptr<script::EngineAnchor> anchor = m_anchor.lock();
    if (!anchor || m_routine.isEmpty()) return false;
    if (std::this_thread::get_id() != m_thread)
        throw EScriptError(EScriptError::TKind::Runtime,
                           QStringLiteral("Обработчик события %1 вызван из чужого потока").arg(m_routine),
                           QStringLiteral("EScriptError"), QString(), 0, 0);
    return anchor->engine->DispatchMethod(m_routine, args, result);
}

bool TScriptEvent::Call(std::vector<Variant>& args) const {
    Variant result;
    return Call(args, result);
}
