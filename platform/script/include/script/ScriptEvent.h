#pragma once
// A script routine bound to an event of the host: what an event property of a registered class
// holds after a script assigned a routine name to it, or what the host makes with
// TDCScripter::BindEvent for handler names stored in a form.
//
// A handler belongs to one engine instance and to the thread of that instance. It holds no
// pointer to the engine: once the engine is destroyed the handler is no longer assigned and a
// call does nothing.

#include <variant/Variant.h>

#include <QString>
#include <memory>
#include <thread>
#include <vector>

namespace script {
struct EngineAnchor;
}

class TScriptEvent {
public:
    TScriptEvent() = default;

    // A routine is bound and its engine still exists.
    bool Assigned() const;
    // The name of the routine as the script declared it; empty for a handler never bound.
    const QString& RoutineName() const noexcept { return m_routine; }

    // Calls the routine with `args` in the order of its parameters; afterwards `args` holds the
    // final values of its var parameters. False when no routine is bound (or its engine is gone)
    // and when the call failed with the engine's exceptions off (the engine reports the error as
    // DispatchMethod does); with them on, the script's error passes on as EScriptError. A call
    // from another thread than the engine's raises EScriptError.
    bool Call(std::vector<Variant>& args, Variant& result) const;
    bool Call(std::vector<Variant>& args) const;

private:
    friend class TDCScripter;
    TScriptEvent(std::weak_ptr<script::EngineAnchor> anchor, QString routine, std::thread::id thread)
        : m_anchor(std::move(anchor)), m_routine(std::move(routine)), m_thread(thread) {}
    std::weak_ptr<script::EngineAnchor> m_anchor;
    QString m_routine;
    std::thread::id m_thread;
};
