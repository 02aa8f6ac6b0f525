// The registry of host names: what packages register and how a package's names are withdrawn
// again.

#include "RegistryState.h"
#include "script/ScriptRecord.h"
#include "script/ScriptValues.h"

#include <QScopeGuard>
#include <variant/PackageDemand.h>

using namespace script;

namespace script {
// Packages whose code this thread is inside, innermost last. RegisterPackage pushes an entry
// before running the body, so nested registrations stack up.
thread_local std::vector<const PackageState*> tCalls;
}

namespace {

// The registry keeps its own copy of every text it is given: a package's text literals live in
// the package's read-only data, which goes when the library is unloaded, while a name or
// constant may still be read (for an error text, by a script holding a constant) after that.
QString Own(const QString& text) {
    // Building from pointer and length forces a real copy of the characters; copying the QString
    // would only share the literal's buffer. A null text stays null.
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

QStringList Own(const QStringList& texts) {
    QStringList owned;
    owned.reserve(texts.size());
    for (const QString& t : texts)
        owned.append(Own(t));
    return owned;
}

// Works down through nested one-dimensional arrays: for ['a', ['b', 3]] both texts are copied anew
// and 3 is left alone.
Variant Own(const Variant& value) {
    if (value.IsString()) return Variant(Own(value.ToString()));
    if (!value.IsArray() || value.DimCount() != 1) return value;
    Variant owned = value;
    for (int i = value.LowBound(); i <= value.HighBound(); ++i) {
        const Variant element = value.GetElement(i);
        if (element.IsString() || element.IsArray()) owned.SetElement(i, Own(element));
    }
    return owned;
}

} // namespace

// ---- registry ----------------------------------------------------------------------------------

TScriptRegistry::TScriptRegistry() : d(std::make_unique<Impl>()) {}
TScriptRegistry::~TScriptRegistry() = default;

// Names are compared trimmed and in lower case, so " Forms " and "forms" are one package. If the
// name is taken the result is false and the body does not run.
bool TScriptRegistry::RegisterPackage(const QString& name, const std::function<void(TScriptPackage&)>& body) {
    const QString key = name.trimmed().toLower();
    if (key.isEmpty()) Fail(QStringLiteral("Пустое имя пакета скриптов"));
    auto state = std::make_shared<PackageState>();
    state->name = Own(name.trimmed());
    {
        // The lock covers just the test and the insertion, which must be one step so that two
        // threads cannot both add the name. It has to be free again before the body runs, because
        // methods such as RegisterEvent take this same non-recursive mutex.
        std::unique_lock<std::shared_mutex> guard(d->lock);
        if (d->Find(key)) return false;
        d->packages.push_back(state);
    }
    TScriptPackage package(*this, state->name, state);
    try {
        // The body is the package's code too: what it binds belongs to the package.
        state->calls.fetch_add(1);
        tCalls.push_back(state.get());
        // Destroyed on leaving the try block, so on an exception it runs before the catch handler.
        // That order matters: UnregisterPackage waits for the package's calls, and the one entered
        // here must be over by then.
        const auto leave = qScopeGuard([&] { d->Leave(*state); });
        body(package);
    } catch (...) {
        // A body that fails halfway leaves nothing half registered: its package is withdrawn, then
        // the caller gets the exception.
        UnregisterPackage(state->name);
        throw;
    }
    return true;
}

// The order of steps is the point here: first take the names away so that lookups stop finding
// them, then wait for running calls, and only then destroy objects and detach records that those
// calls might still be using. Returns false if no such package is registered.
bool TScriptRegistry::UnregisterPackage(const QString& name) {
    std::shared_ptr<PackageState> state;
    {
        std::unique_lock<std::shared_mutex> guard(d->lock);
        const QString key = name.trimmed().toLower();
        const auto it = std::find_if(d->packages.begin(), d->packages.end(),
                                     [&](const auto& p) { return p->name.toLower() == key; });
        if (it == d->packages.end()) return false;
        // This copy keeps the state alive after the list entry is erased; the steps below still
        // need it.
        state = *it;
        d->packages.erase(it);
        d->DropPackage(state.get());
        d->Changed();
    }
    // Done without the registry lock, since a call still running may need that lock to finish, for
    // instance when it registers something.
    d->WaitForCalls(*state);
    // What scripts still hold of the package is cut off while its code is still loaded: the
    // objects its constructors made for scripts are destroyed (scripts see them destroyed), and
    // records bound to its fields no longer reach them.
    for (TObject* object : d->TakeOwned(state.get()))
        delete object;
    // The list is swapped out so that Detach runs outside boundLock; it destroys package
    // functions, and their captured data may run code of its own. The pointers are weak, so
    // records that scripts have already dropped are skipped.
    std::vector<std::weak_ptr<TScriptRecord>> bound;
    {
        std::lock_guard<std::mutex> guard(state->boundLock);
        bound.swap(state->bound);
    }
    for (const auto& w : bound)
        if (const auto record = w.lock()) record->Detach();
    return true;
}

bool TScriptRegistry::IsPackageRegistered(const QString& name) const {
    std::shared_lock<std::shared_mutex> guard(d->lock);
    return d->Find(name.trimmed().toLower()) != nullptr;
}

// Runs the queued procedures in the order they were registered and returns when the queue is
// empty.
void TScriptRegistry::RunInstantRegistrations() {
    // A program that loads its script packages at first need loads them before the designer's.
    EnsurePackagesLoaded(plkPackages);
    // The queue is looked at afresh in each round, so a procedure queued by a running one gets its
    // turn as well. If one throws, the loop ends: that procedure is already off the list, while
    // the rest stay for the next run.
    for (;;) {
        // One at a time, taken off the list first: a procedure may register or withdraw
        // packages itself, and another thread may run the list at the same time.
        std::shared_ptr<const InstantEntry> next;
        {
            std::unique_lock<std::shared_mutex> guard(d->lock);
            if (d->instant.empty()) return;
            next = d->instant.front();
            d->instant.erase(d->instant.begin());
            // Counted while the lock is still held. An UnregisterPackage that gets the lock next
            // will then find this call when it reaches WaitForCalls, and won't finish while the
            // procedure is running.
            next->package->calls.fetch_add(1);
        }
        const Impl::Held<InstantEntry> held(*d, std::move(next));
        held->procedure();
    }
}

QStringList TScriptRegistry::Packages() const {
    std::shared_lock<std::shared_mutex> guard(d->lock);
    QStringList names;
    for (const auto& p : d->packages)
        names << p->name;
    return names;
}

TScriptRegistry& ScriptRegistry() {
    // Built at the first call, which C++ makes safe against two threads arriving together.
    static TScriptRegistry registry;
    return registry;
}

// ---- package -----------------------------------------------------------------------------------

void TScriptPackage::RegisterProc(const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    GlobalEntry e;
    e.kind = GlobalKind::Proc;
    // The argument limits travel with the function in one entry; they are not checked against each
    // other here.
    e.proc = {std::move(fn), minArgs, maxArgs};
    m_registry.Internal().Add(m_token, Own(name), std::move(e));
}

// The value is copied as well as the name, because a text constant may be read after the package's
// library is gone.
void TScriptPackage::RegisterConst(const QString& name, const Variant& value) {
    GlobalEntry e;
    e.kind = GlobalKind::Const;
    e.value = Own(value);
    m_registry.Internal().Add(m_token, Own(name), std::move(e));
}

// Each member becomes a constant of its own, numbered on from first: names A, B, C with first = 1
// give A = 1, B = 2, C = 3.
void TScriptPackage::RegisterEnum(const QString&, const QStringList& names, int first) {
    for (int i = 0; i < names.size(); ++i)
        RegisterConst(names.at(i), Variant(first + i));
}

// Bit n of the mask stands for member n, so members = 6 registers the set [1, 2].
void TScriptPackage::RegisterSetConst(const QString& name, quint64 members) {
    RegisterConst(name, ScriptSetFromBits(members));
}

void TScriptPackage::RegisterVar(const QString& name, TScriptVarGetter get, TScriptVarSetter set) {
    GlobalEntry e;
    e.kind = GlobalKind::Var;
    e.get = std::move(get);
    e.set = std::move(set);
    m_registry.Internal().Add(m_token, Own(name), std::move(e));
}

void TScriptPackage::RegisterObject(const QString& name, TObject* object) {
    GlobalEntry e;
    e.kind = GlobalKind::Object;
    e.value = Variant::FromObject(object);
    m_registry.Internal().Add(m_token, Own(name), std::move(e));
}

// Event types have a table of their own, so this takes the lock itself instead of going through
// Add. Each name maps to a list, which lets several entries share one type name.
void TScriptPackage::RegisterEvent(const QString& typeName, const QStringList& params) {
    auto& r = m_registry.Internal();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    auto e = std::make_shared<EventTypeEntry>();
    e->package = r.Shared(m_token);
    e->name = Own(typeName);
    e->params = Own(params);
    r.eventTypes[NameKey{e->name}].push_back(std::move(e));
}

void TScriptPackage::RegisterRecord(const QString& typeName, const std::vector<TScriptRecordField>& fields,
                                    bool creatable) {
    GlobalEntry e;
    e.kind = GlobalKind::Record;
    // The two lists run in parallel: initial[i] is the starting value of fields[i], so both must
    // be appended to in the same round.
    for (const TScriptRecordField& f : fields) {
        e.fields << Own(f.name);
        e.initial.push_back(Own(f.initial));
    }
    e.creatable = creatable;
    const QString owned = Own(typeName);
    // The type name itself gets a value that scripts can refer to. The flag is true for a record
    // type and false for a class, as in RegisterClass.
    e.value = Variant::FromInterface(std::make_shared<TypeRef>(owned, true));
    m_registry.Internal().Add(m_token, owned, std::move(e));
}

void TScriptPackage::RegisterExceptionClass(const QString& name, const QString& parent) {
    GlobalEntry e;
    e.kind = GlobalKind::ExceptionClass;
    // An empty parent means the class descends directly from Exception.
    e.parent = parent.isEmpty() ? QStringLiteral("Exception") : Own(parent);
    const QString owned = Own(name);
    e.value = ScriptExceptionClass(owned);
    m_registry.Internal().Add(m_token, owned, std::move(e));
}

// The returned TScriptClass carries only the package and the class name. Its chained calls add
// members under that name, so the class entry is put in place first.
TScriptClass TScriptPackage::RegisterClass(const QString& name, const QString& parent,
                                           std::function<bool(const TObject&)> isInstance) {
    GlobalEntry e;
    e.kind = GlobalKind::Class;
    // The parent is kept as a name and not looked up here.
    e.parentKey = Own(parent.trimmed());
    e.isInstance = std::move(isInstance);
    const QString owned = Own(name);
    e.value = Variant::FromInterface(std::make_shared<TypeRef>(owned, false));
    m_registry.Internal().Add(m_token, owned, std::move(e));
    return TScriptClass(*this, owned);
}

// A late binding has no name to be filed under, so it joins a list in order of registration.
void TScriptPackage::RegisterLateBinding(TScriptLateGetter get, TScriptLateSetter set) {
    auto& r = m_registry.Internal();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    auto e = std::make_shared<LateEntry>();
    e->package = r.Shared(m_token);
    e->get = std::move(get);
    e->set = std::move(set);
    // Entries added later stand behind earlier ones.
    r.late.push_back(std::move(e));
    r.Changed();
}

// Nothing runs at this point; the procedure waits in the queue until RunInstantRegistrations takes
// it off.
void TScriptPackage::RegisterForInstant(std::function<void()> procedure) {
    auto& r = m_registry.Internal();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    auto e = std::make_shared<InstantEntry>();
    e->package = r.Shared(m_token);
    e->procedure = std::move(procedure);
    r.instant.push_back(std::move(e));
}

// Constants and procedures enter the registry through the same Add, so one removal by name serves
// both.
void TScriptPackage::UnregisterConst(const QString& name) {
    UnregisterProcedure(name);
}

void TScriptPackage::UnregisterProcedure(const QString& name) {
    auto& r = m_registry.Internal();
    {
        std::unique_lock<std::shared_mutex> guard(r.lock);
        // With a name given, only that name of this package is dropped; UnregisterPackage passes
        // none to withdraw the whole package. The name is trimmed first, so surrounding blanks
        // don't matter.
        r.DropPackage(r.Shared(m_token).get(), name.trimmed());
        r.Changed();
    }
}

// ---- class members -----------------------------------------------------------------------------

namespace {

// Shared by constructors and class methods, whose functions are of type TScriptProc. Method fills
// its entry separately because it takes a TScriptMethod.
MemberEntry Callback(MemberKind kind, const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    MemberEntry e;
    e.kind = kind;
    e.name = Own(name);
    e.proc = {std::move(fn), minArgs, maxArgs};
    return e;
}

} // namespace

TScriptClass& TScriptClass::Constructor(const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    m_package.m_registry.Internal().AddMember(
        m_package.m_token, m_class, Callback(MemberKind::Constructor, name, std::move(fn), minArgs, maxArgs),
        false);
    return *this;
}

TScriptClass& TScriptClass::ClassMethod(const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    m_package.m_registry.Internal().AddMember(
        m_package.m_token, m_class, Callback(MemberKind::ClassMethod, name, std::move(fn), minArgs, maxArgs),
        false);
    return *this;
}

TScriptClass& TScriptClass::Method(const QString& name, TScriptMethod fn, int minArgs, int maxArgs) {
    MemberEntry e;
    e.kind = MemberKind::Method;
    e.name = Own(name);
    // The callable goes into method, while the argument limits go into proc as for the other
    // callable members; the function inside proc stays empty.
    e.method = std::move(fn);
    e.proc.minArgs = minArgs;
    e.proc.maxArgs = maxArgs;
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), false);
    return *this;
}

TScriptClass& TScriptClass::Property(const QString& name, TScriptGetter get, TScriptSetter set) {
    MemberEntry e;
    e.kind = MemberKind::Property;
    e.name = Own(name);
    e.get = std::move(get);
    // May be empty: Published passes no setter for a read-only property.
    e.set = std::move(set);
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), false);
    return *this;
}

TScriptClass& TScriptClass::IndexedProperty(const QString& name, int indexCount, bool isDefault,
                                            TScriptGetter get, TScriptSetter set) {
    MemberEntry e;
    e.kind = MemberKind::Indexed;
    e.name = Own(name);
    // An indexed property has at least one index, so 0 or a negative count becomes 1.
    e.indexCount = std::max(1, indexCount);
    e.get = std::move(get);
    e.set = std::move(set);
    // The last argument marks the default property; the other member kinds pass false.
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), isDefault);
    return *this;
}

TScriptClass& TScriptClass::Event(const QString& name, const QString& eventType, TScriptEventGetter get,
                                  TScriptEventSetter set) {
    MemberEntry e;
    e.kind = MemberKind::Event;
    e.name = Own(name);
    // Only the type's name is stored; it is not checked here against the types given to
    // RegisterEvent.
    e.eventType = Own(eventType);
    e.eventGet = std::move(get);
    e.eventSet = std::move(set);
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), false);
    return *this;
}

// Turns each entry of the source into an ordinary property. The accessors share ownership of the
// source, so it lives as long as one of them does. They also remember the index i, so the source
// must keep its entries in the same order after this call.
TScriptClass& TScriptClass::Published(std::shared_ptr<const IScriptPropertySource> source) {
    for (int i = 0; i < source->Count(); ++i) {
        const bool isSet = source->IsSet(i);
        // A set property is a bit mask in the source but an array of members in scripts, so it is
        // converted on each read: 5 comes out as [0, 2]. The setter below does the reverse.
        TScriptGetter get = [source, i, isSet](TObject& self, const TScriptArgs&) {
            const Variant v = source->Get(self, i);
            return isSet ? ScriptSetFromBits(static_cast<quint64>(v.ToInt64())) : v;
        };
        // Stays empty for a read-only entry, which is how Property learns that there is nothing to
        // write with.
        TScriptSetter set;
        if (!source->IsReadOnly(i))
            set = [source, i, isSet](TObject& self, const TScriptArgs&, const Variant& value) {
                source->Set(self, i, isSet ? Variant(static_cast<long long>(ScriptSetToBits(value))) : value);
            };
        Property(source->Name(i), std::move(get), std::move(set));
    }
    return *this;
}
