#pragma once
// What the host program offers to every script of the process: routines, constants,
// enumerations and sets, global variables and objects, classes with their constructors,
// methods, properties, indexed properties and events, event types, record types and exception
// classes. Every engine instance sees every registered name, after the script's own names, the
// language's built-ins, the objects of AddObjectToScript and the instance's own host.
//
// Everything is registered by a package, and unregistering the package removes all of it: the
// names become unknown to scripts (a script that still uses one fails with the engine's error
// for an unknown name or member), and no call reaches the package's code once
// UnregisterPackage returned (it waits for calls running on other threads). A name registered
// by several packages means what the latest of them registered; unregistering that package
// brings back the earlier meaning.
//
//   ScriptRegistry().RegisterPackage("CoreBind", [](TScriptPackage& p) {
//       p.RegisterProc("CreateGUIDStr", [](TScriptArgs&) { return Variant(NewGuidText()); });
//       p.RegisterConst("RSError", Variant("ОШИБКА"));
//       p.RegisterClass<TQzParams>("TQzParams", "TPersistent")
//           .Constructor("Create", [](TScriptArgs&) { return ScriptObject(new TQzParams); })
//           .MethodOf<TQzParams>("ParamByName", [](TQzParams& self, TScriptArgs& a) { ... }, 1, 1)
//           .PropertyOf<TQzParams>("Count", [](TQzParams& self) { return self.Count(); });
//   });
//   ...
//   ScriptRegistry().UnregisterPackage("CoreBind");
//
// Arguments reach callbacks in the order the script wrote them; a callback gives a var
// parameter its new value with TScriptArgs::Set. Errors are exceptions: a callback raises any
// Exception, which the script sees (and may catch) under the exception's class name. Objects
// cross as guarded object variants (ScriptValues.h); a callback never sees a destroyed object.
// What a package leaves with scripts is cut off when it is withdrawn: the objects its
// constructors made (and the scripts did not Free) are destroyed, and records bound to its
// fields stop reaching them. Any other value a package hands out must not need its code once
// it is unloaded.
//
// The registry is shared by all threads and guards itself; callbacks run on the thread of the
// script that calls them and must guard their own state.

#include "script/ScriptEvent.h"
#include "script/ScriptHost.h"
#include "script/ScriptPropertySource.h"

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// A routine, constructor or class method: the arguments as the script wrote them; the result.
using TScriptProc = std::function<Variant(TScriptArgs& args)>;
// A method of an instance.
using TScriptMethod = std::function<Variant(TObject& self, TScriptArgs& args)>;
// Property accessors; `indices` are those of an indexed property (empty for a plain one).
using TScriptGetter = std::function<Variant(TObject& self, const TScriptArgs& indices)>;
using TScriptSetter = std::function<void(TObject& self, const TScriptArgs& indices, const Variant& value)>;
// An event property: the host keeps the handler and calls it when the event happens.
using TScriptEventGetter = std::function<TScriptEvent(TObject& self)>;
using TScriptEventSetter = std::function<void(TObject& self, const TScriptEvent& handler)>;
// A global variable.
using TScriptVarGetter = std::function<Variant()>;
using TScriptVarSetter = std::function<void(const Variant& value)>;
// Late binding: a member of an interface value (an automation object of the host) found by
// name when the script uses it. Each answers false for a value or a member that is not its own.
using TScriptLateGetter = std::function<bool(const Variant& object, const QString& name, TScriptAccess access,
                                             TScriptArgs& args, Variant& result)>;
using TScriptLateSetter = std::function<bool(const Variant& object, const QString& name,
                                             const TScriptArgs& indices, const Variant& value)>;

constexpr int kScriptAnyCount = -1; // no upper limit on the number of arguments

// One field of a record type with the value a new record starts from (a "zeroed" record).
struct TScriptRecordField {
    QString name;
    Variant initial = Variant(0);
};

class TScriptPackage;

namespace script {
struct PackageState;

// A value of a typed accessor as a script value: an object pointer as a guarded object
// reference (never as a Boolean, which a bare pointer would silently become).
template <class V> Variant ScriptValueOf(V&& value) {
    using D = std::decay_t<V>;
    if constexpr (std::is_pointer_v<D> &&
                  std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        return Variant::FromObject(const_cast<TObject*>(static_cast<const TObject*>(value)));
    } else {
        static_assert(!std::is_pointer_v<D> || std::is_same_v<D, const char*>,
                      "no script value for this pointer");
        return Variant(std::forward<V>(value));
    }
}
} // namespace script

// The members of one class, registered in a chain of calls.
class TScriptClass {
public:
    // `TFoo.Create(...)`: a constructor (or any class method) returns the new object; an object
    // it made without an owner is the script's to Free.
    TScriptClass& Constructor(const QString& name, TScriptProc fn, int minArgs = 0,
                              int maxArgs = kScriptAnyCount);
    TScriptClass& ClassMethod(const QString& name, TScriptProc fn, int minArgs = 0,
                              int maxArgs = kScriptAnyCount);
    TScriptClass& Method(const QString& name, TScriptMethod fn, int minArgs = 0,
                         int maxArgs = kScriptAnyCount);
    // A property; without a setter it is read-only.
    TScriptClass& Property(const QString& name, TScriptGetter get, TScriptSetter set = {});
    // An array property with `indexCount` indices; the default one is also reached as `Obj[i]`.
    TScriptClass& IndexedProperty(const QString& name, int indexCount, bool isDefault, TScriptGetter get,
                                  TScriptSetter set = {});
    // An event property of a registered event type: the script assigns the name of one of its
    // routines (or '' / nil to clear it) and reads back that name.
    TScriptClass& Event(const QString& name, const QString& eventType, TScriptEventGetter get,
                        TScriptEventSetter set);
    // The published properties a property table describes, each as a property.
    TScriptClass& Published(std::shared_ptr<const IScriptPropertySource> source);

    // Typed forms for a class registered with RegisterClass<T>: `self` is a T.
    template <class T, class F>
    TScriptClass& MethodOf(const QString& name, F fn, int minArgs = 0, int maxArgs = kScriptAnyCount) {
        return Method(
            name,
            [fn](TObject& self, TScriptArgs& args) {
                return script::ScriptValueOf(fn(static_cast<T&>(self), args));
            },
            minArgs, maxArgs);
    }
    template <class T, class G> TScriptClass& PropertyOf(const QString& name, G get) {
        return Property(name, [get](TObject& self, const TScriptArgs&) {
            return script::ScriptValueOf(get(static_cast<T&>(self)));
        });
    }
    template <class T, class G, class S> TScriptClass& PropertyOf(const QString& name, G get, S set) {
        return Property(
            name,
            [get](TObject& self, const TScriptArgs&) {
                return script::ScriptValueOf(get(static_cast<T&>(self)));
            },
            [set](TObject& self, const TScriptArgs&, const Variant& value) {
                set(static_cast<T&>(self), value);
            });
    }

private:
    friend class TScriptPackage;
    TScriptClass(TScriptPackage& package, QString className)
        : m_package(package), m_class(std::move(className)) {}
    TScriptPackage& m_package;
    QString m_class;
};

// What one package registers; handed to the body of RegisterPackage.
class TScriptPackage {
public:
    const QString& Name() const noexcept { return m_name; }

    // A routine; a call with fewer than minArgs or more than maxArgs arguments is an error.
    void RegisterProc(const QString& name, TScriptProc fn, int minArgs = 0, int maxArgs = kScriptAnyCount);
    void RegisterConst(const QString& name, const Variant& value);
    // The members of an enumeration as integer constants: names[i] has the ordinal first + i.
    void RegisterEnum(const QString& typeName, const QStringList& names, int first = 0);
    // A set constant, from the bits of its members (bit n: member n).
    void RegisterSetConst(const QString& name, quint64 members);
    void RegisterVar(const QString& name, TScriptVarGetter get, TScriptVarSetter set = {});
    // An object of the host under a global name; the registry keeps a guarded reference, so a
    // script that uses the name after the object was destroyed gets an error, not the object.
    void RegisterObject(const QString& name, TObject* object);
    // An event type with its parameters in order; a name starting with "var " is a var
    // parameter. A script routine bound to an event of this type must take as many parameters.
    void RegisterEvent(const QString& typeName, const QStringList& params);
    // A record type: `TFoo.Create` gives a new record when `creatable`; the host makes records
    // with ScriptRecordNew and ScriptRecordBind (ScriptRecord.h).
    void RegisterRecord(const QString& typeName, const std::vector<TScriptRecordField>& fields,
                        bool creatable);
    // An exception class of the host, so that `on E: EParent do` catches it and scripts can
    // raise it; `parent` is empty for a direct descendant of Exception.
    void RegisterExceptionClass(const QString& name, const QString& parent = QString());

    // A class whose instances are recognised by `isInstance`; `parent` names the class whose
    // members it inherits (empty for none). Members are added to the result.
    TScriptClass RegisterClass(const QString& name, const QString& parent,
                               std::function<bool(const TObject&)> isInstance);
    template <class T> TScriptClass RegisterClass(const QString& name, const QString& parent = QString()) {
        return RegisterClass(name, parent,
                             [](const TObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
    }

    // Members of interface values (varDispatch, varUnknown) that no registered class describes,
    // reached late-bound: reads and calls through `get`, assignments through `set`. The binders
    // of the latest packages are asked first; a member none of them answers is unknown.
    void RegisterLateBinding(TScriptLateGetter get, TScriptLateSetter set = {});

    // A design-time registration deferred until a designer asks for it
    // (TScriptRegistry::RunInstantRegistrations); withdrawn with the package when it has not run.
    void RegisterForInstant(std::function<void()> procedure);

    // Removal of single names this package registered (routines, constants, variables, objects,
    // record types, classes, event types, exception classes).
    void UnregisterConst(const QString& name);
    void UnregisterProcedure(const QString& name);

private:
    friend class TScriptRegistry;
    friend class TScriptClass;
    TScriptPackage(class TScriptRegistry& registry, QString name, std::weak_ptr<script::PackageState> state)
        : m_registry(registry), m_name(std::move(name)), m_token(std::move(state)) {}
    TScriptRegistry& m_registry;
    QString m_name;
    std::weak_ptr<script::PackageState> m_token; // the package's state inside the registry
};

class TScriptRegistry {
public:
    TScriptRegistry();
    ~TScriptRegistry();
    TScriptRegistry(const TScriptRegistry&) = delete;
    TScriptRegistry& operator=(const TScriptRegistry&) = delete;

    // Runs `body` to register the package. False, and `body` not run, when a package of that
    // name is registered already (loading a package twice registers nothing the second time).
    // When `body` raises, what it registered is removed again and the exception passes on.
    bool RegisterPackage(const QString& name, const std::function<void(TScriptPackage&)>& body);
    // Removes everything the package registered; false when no such package is registered.
    bool UnregisterPackage(const QString& name);
    bool IsPackageRegistered(const QString& name) const;
    // Runs the deferred design-time registrations not run yet, in the order they were handed
    // over (a designer calls it before it shows its palette and property editors).
    void RunInstantRegistrations();
    QStringList Packages() const;

    class Impl;
    Impl& Internal() noexcept { return *d; }

private:
    std::unique_ptr<Impl> d;
};

// The registry of the process.
TScriptRegistry& ScriptRegistry();
