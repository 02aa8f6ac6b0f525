#pragma once
// How scripts reach what the host program offers: routines, constants, variables and classes
// known by name, and the methods and properties of object values. The engine asks the host only
// for what the script itself does not declare; every answer "false" means "not mine", and the
// engine goes on looking: in the registry of the process (ScriptRegistry.h, where binding
// packages register what they offer), else it reports an unknown name.
//
// One host serves the whole process (SetScriptHost); every engine instance created afterwards
// uses it unless it is given its own. Scripts on several threads call the host at once: the host
// guards its own state.

#include <variant/Variant.h>

#include <QString>
#include <memory>
#include <vector>

// The arguments of one call from a script, in the order the script wrote them. A host routine
// with a var parameter stores the new value with Set(); the script's variable receives it after
// the routine returned (not when it raised).
class TScriptArgs {
public:
    TScriptArgs() = default;
    explicit TScriptArgs(std::vector<Variant> values) : m_values(std::move(values)) {}

    int Count() const noexcept { return static_cast<int>(m_values.size()); }
    const Variant& operator[](int index) const { return m_values.at(static_cast<size_t>(index)); }
    const std::vector<Variant>& Values() const noexcept { return m_values; }
    void Set(int index, const Variant& value) {
        m_values.at(static_cast<size_t>(index)) = value;
        if (m_written.empty()) m_written.assign(m_values.size(), false);
        m_written[static_cast<size_t>(index)] = true;
    }
    bool Written(int index) const {
        (void)m_values.at(static_cast<size_t>(index));
        return !m_written.empty() && m_written[static_cast<size_t>(index)];
    }
    void Append(const Variant& value) { Append(Variant(value)); }
    void Append(Variant&& value) {
        m_values.push_back(std::move(value));
        if (!m_written.empty()) m_written.push_back(false);
    }
    // Whether any argument was Set.
    bool AnyWritten() const noexcept { return !m_written.empty(); }
    // Hands the list of values over (for use again), leaving no arguments.
    std::vector<Variant> TakeValues() noexcept {
        m_written.clear();
        return std::move(m_values);
    }

private:
    std::vector<Variant> m_values;
    std::vector<bool> m_written; // made on the first Set: most calls write nothing back
};

// How the script wrote a name: alone (`Count`, also a call without arguments), with
// parentheses (`Add(1)`), or with brackets (`Items[0]`, indices in the arguments).
enum class TScriptAccess { Read, Call, Index };

class TScriptHost {
public:
    virtual ~TScriptHost() = default;

    // A name the script does not declare: a routine, constant, variable or class of the host.
    virtual bool GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result);
    // Assignment to such a name (a host variable).
    virtual bool SetName(const QString& name, const Variant& value);

    // A member of an object value (a method, a property, an indexed property). An empty name
    // stands for the default indexed property (`List[0]`).
    virtual bool GetMember(const Variant& object, const QString& name, TScriptAccess access,
                           TScriptArgs& args, Variant& result);
    // Assignment to a property; `indices` are those of an indexed property.
    virtual bool SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                           const Variant& value);
    // Whether the object has a member of that name (for `with` statements).
    virtual bool HasMember(const Variant& object, const QString& name);

    // `Value is ClassName` for host objects; false when the host does not know the value.
    virtual bool IsInstanceOf(const Variant& value, const QString& className, bool& result);
    // The parent of a host exception class, so that `on E: EParent do` catches it; empty when
    // the host does not know the class.
    virtual QString ExceptionParent(const QString& className);

    // ShowMessage of the scripts; the default writes the text to the log.
    virtual void ShowMessage(const QString& text);
};

// A class value for an exception class of the host: `raise EHostError.Create('...')` in a script
// raises an exception of that class, caught by `on E: EParent do` along ExceptionParent.
Variant ScriptExceptionClass(const QString& className);

// The host of the process (a host that knows nothing until one is set).
std::shared_ptr<TScriptHost> ScriptHost();
void SetScriptHost(std::shared_ptr<TScriptHost> host);
