#pragma once
// How the engine reaches the registry of the process: a host that asks the engine instance's
// own host first and the registry after it, and the engine whose script runs on this thread
// (event properties bind the routines of that engine).

#include "script/ScriptHost.h"

#include <QStringList>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class TDCScripter;
class TScriptRecord;

namespace script {

// What handlers bound to an engine hold (weakly): gone once the engine is destroyed.
struct EngineAnchor {
    TDCScripter* engine;
};

// The innermost engine running a script on this thread, or nullptr.
TDCScripter* CurrentEngine();

// Marks an engine as running a script on this thread for its lifetime.
class EngineScope {
public:
    explicit EngineScope(TDCScripter* engine);
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    TDCScripter* m_previous;
};

struct GlobalEntry;
class HeldGlobal;

class ChainHost final : public TScriptHost {
public:
    explicit ChainHost(TScriptHost& inner) : m_inner(inner) {}

    bool GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) override;
    bool SetName(const QString& name, const Variant& value) override;
    bool GetMember(const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
                   Variant& result) override;
    bool SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                   const Variant& value) override;
    bool HasMember(const Variant& object, const QString& name) override;
    bool IsInstanceOf(const Variant& value, const QString& className, bool& result) override;
    QString ExceptionParent(const QString& className) override;
    void ShowMessage(const QString& text) override { m_inner.ShowMessage(text); }

private:
    // The registry's entry for a name, with a call into its package counted (empty: none).
    HeldGlobal EnterGlobal(const QString& name);

    TScriptHost& m_inner;
    // What the registry answered for the names asked last, and its generation then: a script
    // calls the same few host routines again and again, each time with the name of its call.
    // A place whose entry a call holds keeps it until the call ends: it is neither refreshed nor
    // given to another name meanwhile (the vector is reserved whole, so places do not move).
    struct Seen {
        QString name;
        std::uint64_t generation;
        std::shared_ptr<const GlobalEntry> entry;
        int holders = 0;
    };
    static constexpr std::size_t kSeenNames = 32;
    std::vector<Seen> m_seen;
    std::size_t m_nextSeen = 0; // replaced next once all are taken
};

// Ties a record bound to host fields to the package whose code runs on this thread, so that
// withdrawing the package cuts it off.
void AdoptBoundRecord(const std::shared_ptr<TScriptRecord>& record);

// The fields of a registered record type; false when no record type has that name.
bool FindRecordType(const QString& name, QString& typeName, QStringList& fields,
                    std::vector<Variant>& initial);

} // namespace script
