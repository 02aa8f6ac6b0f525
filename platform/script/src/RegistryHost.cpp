// How scripts reach the registry: names, members of objects, classes and records, event
// handlers, and the engine running on each thread.

#include "RegistryState.h"
#include "script/DCScripter.h"
#include "script/ScriptRecord.h"
#include "script/ScriptValues.h"

#include <algorithm>

using namespace script;

namespace {

using Impl = TScriptRegistry::Impl;

Impl& Registry() {
    return ScriptRegistry().Internal();
}

// Gives null for a plain value and for an interface of another kind, so callers use a non-null
// result as the test for "this value is a class or record type".
std::shared_ptr<TypeRef> TypeOf(const Variant& value) {
    return value.VarType() == varUnknown ? value.ToInterface<TypeRef>() : nullptr;
}

[[noreturn]] void FailDestroyed(const QString& name) {
    Fail(QStringLiteral("Объект уже уничтожен: %1").arg(name));
}

// Calls a routine, constructor or class method; what a constructor makes is the script's.
Variant CallProc(Impl& r, const QString& name, const Callable& proc, bool construct, PackageState* package,
                 TScriptArgs& args) {
    // The count is checked before the routine runs, so a routine registered with limits 1 to 2 is
    // not entered with 0 or 3 arguments.
    CheckCount(name, args.Count(), proc.minArgs, proc.maxArgs);
    Variant result = proc.fn(args);
    // Recording the new object as owned is what later lets `Free` succeed on it: GetMember deletes
    // an object only after Disown has accepted it.
    if (construct) r.Own(result, package);
    return result;
}

// A handler of an event property from what the script assigned: a routine name of the engine
// that runs the script, or nothing.
TScriptEvent HandlerFrom(Impl& r, const MemberEntry& m, const Variant& value) {
    // '' and nil clear the event.
    if (value.IsEmptyOrNull() || (value.IsObject() && !value.ToObject() && !value.ToQObject()))
        return TScriptEvent();
    // The cleared forms have already returned, so what fails here is a value such as a number or a
    // live object. A string of spaces passes this test and then clears the event too, because it
    // is trimmed before the emptiness check.
    if (!value.IsString())
        Fail(QStringLiteral("Событию %1 можно присвоить только имя процедуры скрипта").arg(m.name));
    const QString routine = value.ToString().trimmed();
    if (routine.isEmpty()) return TScriptEvent();
    TDCScripter* engine = CurrentEngine();
    if (!engine) Fail(QStringLiteral("Событию %1 можно присвоить процедуру только из скрипта").arg(m.name));
    // Stays -1 when the event's type is not registered, so BindEvent can tell "parameter count
    // unknown" from an event with 0 parameters. The lock covers only this lookup and is released
    // before the engine is called.
    int params = -1;
    {
        std::shared_lock<std::shared_mutex> guard(r.lock);
        if (const auto type = Top(r.eventTypes, m.eventType)) params = static_cast<int>(type->params.size());
    }
    return engine->BindEvent(routine, params);
}

// A member of a class value: constructors and class methods.
bool ClassMember(Impl& r, const TypeRef& type, const QString& name, TScriptArgs& args, Variant& result) {
    // A record type has just two members here, `ClassName` and `Create`. Its entry is looked up
    // again on each use, so a type value kept by a script stops answering once its name no longer
    // stands for a record.
    if (type.record) {
        bool creatable = false;
        {
            std::shared_lock<std::shared_mutex> guard(r.lock);
            const auto e = Top(r.globals, type.name);
            if (!e || e->kind != GlobalKind::Record) return false;
            // Copied out so that the lock is released before ScriptRecordNew runs;
            // std::shared_mutex must not be locked again by a thread that already holds it.
            creatable = e->creatable;
        }
        if (Is(name, "ClassName") && args.Count() == 0) {
            result = Variant(type.name);
            return true;
        }
        if (!Is(name, "Create") || !creatable) return false;
        CheckCount(name, args.Count(), 0, 0);
        result = ScriptRecordNew(type.name);
        return true;
    }
    // An empty `m` has two causes: the class is not registered now, or it has no such constructor
    // or class method. `known` keeps them apart, since the built-in `ClassName` answers only in
    // the second case.
    bool known = false;
    const auto m = r.Enter<MemberEntry>([&]() -> std::shared_ptr<const MemberEntry> {
        const auto cls = Top(r.globals, type.name);
        known = cls && cls->kind == GlobalKind::Class;
        if (!known) return nullptr;
        auto found = r.FindMember(type.name, name);
        // Instance methods, properties and events are treated as not found, because a class value
        // has no object to run them on.
        return found && (found->kind == MemberKind::Constructor || found->kind == MemberKind::ClassMethod)
                   ? found
                   : nullptr;
    });
    if (!m) {
        // Reached only when the lookup gave nothing, so a registered class method named ClassName
        // takes precedence over the built-in one.
        if (!known || !Is(name, "ClassName") || args.Count() != 0) return false;
        result = Variant(type.name);
        return true;
    }
    result = CallProc(r, m->name, m->proc, m->kind == MemberKind::Constructor, m.Package(), args);
    return true;
}

// Reads and writes a record's fields, also through accessor names: for a field `Name`, both
// `R.Name` and `R.GetName` read it and `R.SetName(x)` writes it. The plain name is tried first, so
// a field really called `GetName` wins over the accessor. The length test keeps a bare `Get` or
// `Set` from searching for a field with an empty name.
bool RecordMember(TScriptRecord& record, const QString& name, TScriptArgs& args, Variant& result) {
    if (args.Count() == 0) {
        if (const int i = record.FieldIndex(name); i >= 0) {
            result = record.Get(i);
            return true;
        }
    }
    if (name.size() > 3 && name.startsWith(QLatin1String("get"), Qt::CaseInsensitive) && args.Count() == 0) {
        if (const int i = record.FieldIndex(name.mid(3)); i >= 0) {
            result = record.Get(i);
            return true;
        }
    }
    if (name.size() > 3 && name.startsWith(QLatin1String("set"), Qt::CaseInsensitive) && args.Count() == 1) {
        if (const int i = record.FieldIndex(name.mid(3)); i >= 0) {
            // A setter leaves `result` as the caller passed it; returning true only says that the
            // call was handled.
            record.Set(i, args[0]);
            return true;
        }
    }
    return false;
}

// The member of an object's registered class; the class key is empty for an object of no
// registered class.
Impl::Held<MemberEntry> ObjectMember(Impl& r, TObject& object, const QString& name, QString& classKey) {
    // The class key and the member are found in one Enter step, so both come from the same look at
    // the registry. The key is handed back because callers treat "no registered class" differently
    // from "class without this member".
    return r.Enter<MemberEntry>([&] {
        classKey = r.ClassKeyOf(object);
        return classKey.isEmpty() ? nullptr : r.FindMember(classKey, name);
    });
}

// Asks the late binders, latest first, each with a call into its package counted, until one
// answers.
template <class F> bool AskLateBinders(Impl& r, F ask) {
    for (std::size_t skip = 0;; ++skip) {
        const auto e = r.Enter<LateEntry>([&]() -> std::shared_ptr<const LateEntry> {
            // Counts back from the end: with 3 binders, skip 0, 1, 2 picks indexes 2, 1, 0, and
            // skip 3 gives null, which ends the loop. The size test must come first, as the
            // unsigned subtraction would wrap around.
            return skip < r.late.size() ? r.late[r.late.size() - 1 - skip] : nullptr;
        });
        if (!e) return false;
        if (ask(*e)) return true;
    }
}

bool LateGet(Impl& r, const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
             Variant& result) {
    // A binder registered without a getter counts as one that did not answer, so the search goes
    // on to the next. LateSet does the same for a missing setter.
    return AskLateBinders(
        r, [&](const LateEntry& e) { return e.get && e.get(object, name, access, args, result); });
}

bool LateSet(Impl& r, const Variant& object, const QString& name, const TScriptArgs& indices,
             const Variant& value) {
    return AskLateBinders(r,
                          [&](const LateEntry& e) { return e.set && e.set(object, name, indices, value); });
}

[[noreturn]] void FailIndices(const MemberEntry& m) {
    Fail(QStringLiteral("Неверное число индексов свойства %1")
             .arg(m.name.isEmpty() ? QStringLiteral("по умолчанию") : m.name));
}

} // namespace

namespace script {

// Copies the description out under the lock, so the caller can use it after the entry has gone.
// The type name comes back in its registered spelling. When the result is false, the output
// arguments are left untouched.
bool FindRecordType(const QString& name, QString& typeName, QStringList& fields,
                    std::vector<Variant>& initial) {
    auto& r = Registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const auto e = Top(r.globals, name);
    if (!e || e->kind != GlobalKind::Record) return false;
    typeName = e->name;
    fields = e->fields;
    initial = e->initial;
    return true;
}

// Notes the record with the package whose call is innermost on this thread; outside such a call
// there is nothing to note it with. The references are weak, so the list does not keep records
// alive, and expired ones are dropped on each addition to stop it growing with dead entries.
void AdoptBoundRecord(const std::shared_ptr<TScriptRecord>& record) {
    if (tCalls.empty()) return;
    PackageState& package = *const_cast<PackageState*>(tCalls.back());
    std::lock_guard<std::mutex> guard(package.boundLock);
    std::erase_if(package.bound, [](const std::weak_ptr<TScriptRecord>& w) { return w.expired(); });
    package.bound.push_back(record);
}

// What ChainHost::EnterGlobal hands out (declared ahead of the registry's state there).
class HeldGlobal : public Impl::Held<GlobalEntry> {
public:
    using Held::Held;
};

// Finds a global and counts a call into its package, through a small table of names already looked
// up. A place in the table may also remember a miss, as a null entry. Every path that cannot use a
// remembered result falls through to the locked lookup at the end, which refreshes the place if
// one is available.
HeldGlobal ChainHost::EnterGlobal(const QString& name) {
    auto& r = Registry();
    // A call names its routine with the same shared text every time: the text is compared only
    // when it is not that one.
    auto seen = std::find_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) {
        // Equal data pointer and equal size mean equal text, so no characters are read. The second
        // search compares the text and is case-sensitive, so `Foo` and `foo` take separate places.
        return s.name.constData() == name.constData() && s.name.size() == name.size();
    });
    if (seen == m_seen.end())
        seen = std::find_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.name == name; });
    if (seen != m_seen.end()) {
        if (!seen->entry) {
            // A remembered miss holds only while the registry's generation is unchanged; after a
            // change the name may have been registered.
            if (r.generation.load() == seen->generation) return HeldGlobal(r, nullptr);
        } else if (r.Reenter(*seen->entry->package, seen->generation)) {
            // The place keeps the entry for the call: no counted copy of it is needed.
            return HeldGlobal(r, *seen->entry, seen->holders);
        }
        // The HeldGlobal of a running call refers to the entry inside this place. Overwriting it,
        // for example from a recursive call after the registry changed, could free that entry
        // under the call, so this lookup goes unremembered instead.
        if (seen->holders > 0) seen = m_seen.end(); // a running call still holds what it has
    } else if (m_seen.size() < kSeenNames) {
        // Reserving the full size once means later insertions do not reallocate, so references
        // that running calls hold to `entry` and `holders` stay valid.
        if (m_seen.empty()) m_seen.reserve(kSeenNames);
        seen = m_seen.insert(m_seen.end(), Seen{name, 0, nullptr});
    } else {
        // Picks a place to reuse in rotation, skipping those held by running calls. With 4 places
        // and m_nextSeen at 6, the order tried is 2, 3, 0, 1. If all are held, `seen` stays at the
        // end and the result is simply not remembered.
        for (std::size_t tries = 0; tries < kSeenNames && seen == m_seen.end(); ++tries) {
            const auto place = m_seen.begin() + std::ptrdiff_t(m_nextSeen++ % kSeenNames);
            if (place->holders == 0) seen = place;
        }
        if (seen != m_seen.end()) seen->name = name;
    }
    std::shared_lock<std::shared_mutex> guard(r.lock);
    std::shared_ptr<const GlobalEntry> entry = Top(r.globals, name);
    // The call is counted while the lock is still held, leaving no gap between finding the entry
    // and marking its package as in use.
    if (entry) entry->package->calls.fetch_add(1);
    if (seen != m_seen.end()) {
        // The generation is read under the same lock as the lookup, so it belongs to the entry
        // stored beside it. A null entry is stored as well and becomes the remembered miss.
        seen->generation = r.generation.load();
        seen->entry = entry;
    }
    return HeldGlobal(r, std::move(entry));
}

// The inner host is asked first, so its names hide registered ones. `e` lives until the return,
// which keeps the package counted as in use while its routine or getter runs.
bool ChainHost::GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) {
    if (m_inner.GetName(name, access, args, result)) return true;
    auto& r = Registry();
    const HeldGlobal e = EnterGlobal(name);
    if (!e) return false;
    if (e->kind == GlobalKind::Proc) {
        // `F[i]` with a routine F: not a call here; the engine indexes F's result instead.
        if (access == TScriptAccess::Index) return false;
        result = CallProc(r, e->name, e->proc, false, e.Package(), args);
        return true;
    }
    if (access == TScriptAccess::Index || args.Count() > 0) return false;
    switch (e->kind) {
    case GlobalKind::Var:
        result = e->get();
        return true;
    case GlobalKind::Object:
        // An object global may outlive its object, so this is checked on each read and raises an
        // error instead of handing out a dead reference.
        if (ScriptObjectDestroyed(e->value)) FailDestroyed(e->name);
        result = e->value;
        return true;
    default:
        result = e->value;
        return true;
    }
}

bool ChainHost::SetName(const QString& name, const Variant& value) {
    if (m_inner.SetName(name, value)) return true;
    auto& r = Registry();
    // False means the name is unknown to the registry. A name that is known but cannot be assigned
    // raises an error, so the script is told the real reason.
    const auto e = r.Enter<GlobalEntry>([&] { return Top(r.globals, name); });
    if (!e) return false;
    if (e->kind != GlobalKind::Var) Fail(QStringLiteral("%1 нельзя присвоить значение").arg(e->name));
    if (!e->set) Fail(QStringLiteral("Переменная %1 доступна только для чтения").arg(e->name));
    e->set(value);
    return true;
}

bool ChainHost::GetMember(const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
                          Variant& result) {
    if (m_inner.GetMember(object, name, access, args, result)) return true;
    auto& r = Registry();
    // The kind of value decides who answers. Class values and records are settled here and do not
    // reach the late binders; other interfaces and all dispatch values go to them; what remains is
    // treated as a registered object.
    if (object.VarType() == varUnknown) {
        if (const auto type = TypeOf(object))
            return access != TScriptAccess::Index && ClassMember(r, *type, name, args, result);
        if (const auto record = ScriptRecordOf(object))
            return access != TScriptAccess::Index && RecordMember(*record, name, args, result);
        return LateGet(r, object, name, access, args, result);
    }
    if (object.VarType() == varDispatch) return LateGet(r, object, name, access, args, result);
    TObject* self = object.ToObject();
    if (!self) {
        // A null pointer means either that the object has been destroyed, which is an error naming
        // the member, or that the value holds no object, which is left to the caller.
        if (ScriptObjectDestroyed(object)) FailDestroyed(name);
        return false;
    }
    QString classKey;
    const auto m = ObjectMember(r, *self, name, classKey);
    if (!m) {
        // From here on come the built-in `ClassName` and `Free`, used only for an object of a
        // registered class that has no member of that name itself.
        if (classKey.isEmpty() || access == TScriptAccess::Index || args.Count() > 0) return false;
        if (Is(name, "ClassName")) {
            std::shared_lock<std::shared_mutex> guard(r.lock);
            result = Variant(r.ClassName(classKey));
            return true;
        }
        if (Is(name, "Free")) {
            // Ownership is given up before the delete, so the registry does not go on listing a
            // dead object. A refusal means the object was not made by a script, and it must not be
            // deleted here.
            if (!r.Disown(*self)) {
                // The names are read under their lock, which ownedLock is never held with.
                std::shared_lock<std::shared_mutex> guard(r.lock);
                Fail(QStringLiteral("Объект %1 создан программой, скрипт не может его уничтожить")
                         .arg(r.ClassName(classKey)));
            }
            delete self;
            return true;
        }
        return false;
    }
    switch (m->kind) {
    case MemberKind::Constructor:
    case MemberKind::ClassMethod:
        if (access == TScriptAccess::Index) return false;
        // The object itself is not passed on: a constructor called through an instance makes a new
        // object that the script owns and leaves this one alone.
        result = CallProc(r, m->name, m->proc, m->kind == MemberKind::Constructor, m.Package(), args);
        return true;
    case MemberKind::Method:
        if (access == TScriptAccess::Index) return false;
        CheckCount(m->name, args.Count(), m->proc.minArgs, m->proc.maxArgs);
        result = m->method(*self, args);
        return true;
    case MemberKind::Property:
        if (args.Count() > 0) return false; // indices of the property's value, or an error of the engine
        result = m->get(*self, args);
        return true;
    case MemberKind::Indexed:
        // An indexed property cannot be read without its indices. With indexCount 2, `Cells[1, 2]`
        // is read, while `Cells[1]` and a bare `Cells` raise an error.
        if (access != TScriptAccess::Index || args.Count() != m->indexCount) FailIndices(*m);
        result = m->get(*self, args);
        return true;
    case MemberKind::Event: {
        if (args.Count() > 0) return false;
        const TScriptEvent handler = m->eventGet(*self);
        // An event reads as its routine's name, or as an empty value. HandlerFrom accepts both
        // forms, so `A.OnClick := B.OnClick` copies a handler by name or clears it.
        result = handler.Assigned() ? Variant(handler.RoutineName()) : Variant();
        return true;
    }
    }
    return false;
}

bool ChainHost::SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                          const Variant& value) {
    if (m_inner.SetMember(object, name, indices, value)) return true;
    auto& r = Registry();
    if (object.VarType() == varUnknown) {
        // Class values have nothing to assign. On a record only plain field names count: the `Set`
        // accessor form is a call and goes through GetMember.
        if (TypeOf(object)) return false;
        const auto record = ScriptRecordOf(object);
        if (!record) return LateSet(r, object, name, indices, value);
        if (indices.Count() > 0) return false;
        const int i = record->FieldIndex(name);
        if (i < 0) return false;
        record->Set(i, value);
        return true;
    }
    if (object.VarType() == varDispatch) return LateSet(r, object, name, indices, value);
    TObject* self = object.ToObject();
    if (!self) {
        if (ScriptObjectDestroyed(object)) FailDestroyed(name);
        return false;
    }
    QString classKey;
    const auto m = ObjectMember(r, *self, name, classKey);
    if (!m) return false;
    switch (m->kind) {
    case MemberKind::Property:
        if (indices.Count() > 0) return false;
        if (!m->set) Fail(QStringLiteral("Свойство %1 доступно только для чтения").arg(m->name));
        m->set(*self, indices, value);
        return true;
    case MemberKind::Indexed:
        if (indices.Count() != m->indexCount) FailIndices(*m);
        if (!m->set) Fail(QStringLiteral("Свойство %1 доступно только для чтения").arg(m->name));
        m->set(*self, indices, value);
        return true;
    case MemberKind::Event:
        if (indices.Count() > 0) return false;
        // HandlerFrom runs before eventSet is entered, so an unsuitable value raises its error
        // while the previous handler is still in place.
        m->eventSet(*self, HandlerFrom(r, *m, value));
        return true;
    default:
        return false;
    }
}

bool ChainHost::HasMember(const Variant& object, const QString& name) {
    if (m_inner.HasMember(object, name)) return true;
    auto& r = Registry();
    // Only real field names count for a record; the `Get` and `Set` accessor forms that
    // RecordMember accepts are not reported as members.
    if (const auto record = ScriptRecordOf(object)) return record->FieldIndex(name) >= 0;
    if (const auto type = TypeOf(object)) {
        if (Is(name, "ClassName")) return true;
        if (type->record) return Is(name, "Create");
        // A plain lock is enough, unlike in ClassMember: nothing belonging to the member is
        // called, so no call into its package has to be counted.
        std::shared_lock<std::shared_mutex> guard(r.lock);
        const auto m = r.FindMember(type->name, name);
        return m && (m->kind == MemberKind::Constructor || m->kind == MemberKind::ClassMethod);
    }
    TObject* self = object.ToObject();
    if (!self) return false;
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const QString classKey = r.ClassKeyOf(*self);
    if (classKey.isEmpty()) return false;
    return Is(name, "ClassName") || Is(name, "Free") || r.FindMember(classKey, name) != nullptr;
}

// The return value says whether the question could be answered; the answer itself is in `result`.
// A record matches just its own type name, ignoring case, as no ancestors are consulted for it.
bool ChainHost::IsInstanceOf(const Variant& value, const QString& className, bool& result) {
    if (m_inner.IsInstanceOf(value, className, result)) return true;
    auto& r = Registry();
    if (const auto record = ScriptRecordOf(value)) {
        result = record->TypeName().compare(className, Qt::CaseInsensitive) == 0;
        return true;
    }
    TObject* self = value.ToObject();
    if (!self) return false;
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const QString classKey = r.ClassKeyOf(*self);
    if (classKey.isEmpty()) return false;
    // `TObject` is accepted for every object of a registered class, without needing to appear
    // among the registered ancestors.
    result = Is(className, "TObject") || r.InheritsFrom(classKey, className);
    return true;
}

// An empty string covers both an unknown class and one without a parent, so a caller climbing the
// parents stops there.
QString ChainHost::ExceptionParent(const QString& className) {
    QString parent = m_inner.ExceptionParent(className);
    if (!parent.isEmpty()) return parent;
    auto& r = Registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const auto e = Top(r.globals, className);
    return e && e->kind == GlobalKind::ExceptionClass ? e->parent : QString();
}

// ---- the engine running on this thread ---------------------------------------------------------

namespace {
// Each thread has its own pointer, null while no EngineScope is active on it. HandlerFrom relies
// on that null to refuse binding a routine name outside a script.
thread_local TDCScripter* tEngine = nullptr;
}

TDCScripter* CurrentEngine() {
    return tEngine;
}

// Scopes nest: if engine A starts B on the same thread, B's scope saves A and puts it back when it
// ends. They must therefore end in reverse order, on the thread that created them.
EngineScope::EngineScope(TDCScripter* engine) : m_previous(std::exchange(tEngine, engine)) {}
EngineScope::~EngineScope() {
    tEngine = m_previous;
}

} // namespace script
