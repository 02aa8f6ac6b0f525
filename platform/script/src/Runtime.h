#pragma once
// State of one run inside one engine instance: the frame of the running routine, the globals of
// every loaded unit, the call depth, and where the last evaluated node stands (for the position
// of run-time errors). A runtime never leaves the thread of its engine.

#include "Ast.h"

#include "script/ScriptError.h"

#include <functional>
#include <new>

namespace script {

// The globals of one unit inside one engine instance.
struct UnitState {
    std::shared_ptr<const CompiledUnit> unit;
    std::vector<Variant> globals;
    std::vector<UnitState*> deps;  // [0] the unit itself, [i] its i-th used unit
    bool initialized = false;
};

using UserVarIdHook = std::function<void(const QString& name, int& id)>;
using UserVarHook = std::function<void(int id, Variant& value)>;

class Runtime {
public:
    Runtime(TScriptHost& host, const QHash<QString, Variant>& objects, const UserVarIdHook& userVarId,
            const UserVarHook& userVar, int maxDepth);

    TScriptHost& host;
    const QHash<QString, Variant>& objects;  // added by AddObjectToScript, by lower-case name
    const UserVarIdHook& userVarId;  // the engine's events for names nobody else knows
    const UserVarHook& userVar;
    Variant* locals = nullptr;
    UnitState* unit = nullptr;
    const Node* pos = nullptr;
    int depth = 0;
    int maxDepth;
    std::vector<EScriptError> handling;  // exceptions whose handlers are running
    std::vector<std::vector<Variant>> spareArgs;  // argument lists of finished host calls, for the next

    // A run-time error of the engine at the current position.
    [[noreturn]] void Fail(const QString& text) const;
    [[noreturn]] void Fail(const QString& text, const QString& errorClass) const;
    // Any error of the platform or a host, as a script error at the current position.
    EScriptError Convert(const Exception& error) const;
    EScriptError Error(EScriptError::TKind kind, const QString& text, const QString& errorClass) const;

    // One call deeper; raises when the call depth or the thread's stack runs out.
    void Enter();
    void Leave() noexcept { --depth; }

private:
    std::uintptr_t m_stackLimit;
};

// Runs a routine whose arguments already stand in the first slots of `frame` (frameSize slots).
// Afterwards the slots of the var parameters hold their final values.
Variant Invoke(Runtime& rt, const Routine& routine, UnitState& state, Variant* frame);

// Runs a unit-level block (main block, initialization, finalization) with its own frame.
void RunBlock(Runtime& rt, const Stmt& block, int frameSize, UnitState& state);

// Gives the unit's globals their start values (constants, initialised variables).
void InitGlobals(Runtime& rt, UnitState& state);

// Frame storage: small frames live on the C++ stack, with only the slots in use constructed.
class Frame {
public:
    explicit Frame(int size) : m_size(size) {
        if (size <= kInline) {
            m_data = reinterpret_cast<Variant*>(m_inline);
            for (int i = 0; i < size; ++i) new (m_data + i) Variant();
        } else {
            m_heap = std::make_unique<Variant[]>(static_cast<size_t>(size));
            m_data = m_heap.get();
        }
    }
    ~Frame() {
        if (m_size <= kInline)
            for (int i = 0; i < m_size; ++i) m_data[i].~Variant();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    Variant* data() noexcept { return m_data; }
    Variant& operator[](int i) noexcept { return m_data[i]; }

private:
    static constexpr int kInline = 12;
    alignas(Variant) unsigned char m_inline[kInline * sizeof(Variant)];
    std::unique_ptr<Variant[]> m_heap;
    Variant* m_data;
    int m_size;
};

}  // namespace script
