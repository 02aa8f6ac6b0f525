// The registry of host names: what packages register, how scripts reach it, and how a package's
// names are withdrawn again.

#include "script/ScriptRegistry.h"

#include "RegistryHost.h"
#include "script/DCScripter.h"
#include "script/ScriptRecord.h"
#include "script/ScriptValues.h"

#include <variant/Exceptions.h>

#include <QHash>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

using namespace script;

namespace script {

// One registered package; calls into its code are counted so that unregistering can wait
// until none runs.
struct PackageState {
    QString name;
    std::atomic<int> calls{0};
    std::mutex boundLock;  // records bound to the package's fields, cut off when it goes
    std::vector<std::weak_ptr<TScriptRecord>> bound;
};

struct Callable {
    TScriptProc fn;
    int minArgs = 0;
    int maxArgs = kScriptAnyCount;
};

enum class GlobalKind : unsigned char { Proc, Const, Var, Object, Class, Record, ExceptionClass };

struct GlobalEntry {
    std::shared_ptr<PackageState> package;
    GlobalKind kind = GlobalKind::Const;
    QString name;
    Callable proc;
    Variant value;  // a constant, an object, the class value of a class or record type
    TScriptVarGetter get;
    TScriptVarSetter set;
    QString parentKey;  // class
    std::function<bool(const TObject&)> isInstance;
    QStringList fields;  // record type
    std::vector<Variant> initial;
    bool creatable = false;
    QString parent;  // exception class
};

enum class MemberKind : unsigned char { Constructor, ClassMethod, Method, Property, Indexed, Event };

struct MemberEntry {
    std::shared_ptr<PackageState> package;
    MemberKind kind = MemberKind::Method;
    QString name;
    Callable proc;
    TScriptMethod method;
    TScriptGetter get;
    TScriptSetter set;
    int indexCount = 0;
    QString eventType;
    TScriptEventGetter eventGet;
    TScriptEventSetter eventSet;
};

struct InstantEntry {
    std::shared_ptr<PackageState> package;
    std::function<void()> procedure;
};

struct EventTypeEntry {
    std::shared_ptr<PackageState> package;
    QString name;
    QStringList params;
};

// The value scripts see for the name of a class or of a record type.
class TypeRef : public IInterface {
public:
    TypeRef(QString name, bool record) : name(std::move(name)), record(record) {}
    QString name;
    bool record;
};

}  // namespace script

namespace {

// A name as scripts write it, hashed and compared ignoring letter case without a lower-case
// copy (names are looked up on every call of a host routine).
struct NameKey {
    QString text;
};

bool operator==(const NameKey& a, const NameKey& b) noexcept { return a.text.compare(b.text, Qt::CaseInsensitive) == 0; }

size_t qHash(const NameKey& key, size_t seed = 0) noexcept {
    size_t h = seed;
    for (const QChar c : key.text) {
        char16_t u = c.unicode();
        if (u < 0x80) u = (u >= u'A' && u <= u'Z') ? u + 32 : u;
        else u = static_cast<char16_t>(QChar::toLower(char32_t(u)));
        h = h * 31 + u;
    }
    return h;
}

template <class E>
using Stack = std::vector<std::shared_ptr<const E>>;

template <class E>
using Table = QHash<NameKey, Stack<E>>;

template <class E>
std::shared_ptr<const E> Top(const Table<E>& map, const QString& name) {
    const auto it = map.constFind(NameKey{name});
    return it == map.cend() || it->empty() ? nullptr : it->back();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Drops the entries of one package (all of them when `key` is empty, else those of that name).
template <class E>
void Drop(Table<E>& map, const PackageState* package, const QString& key = QString()) {
    for (auto it = map.begin(); it != map.end();) {
        if (key.isEmpty() || SameName(it.key().text, key))
            std::erase_if(*it, [package](const std::shared_ptr<const E>& e) { return e->package.get() == package; });
        it = it->empty() ? map.erase(it) : std::next(it);
    }
}

thread_local std::vector<const PackageState*> tCalls;  // packages whose code runs on this thread

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

[[noreturn]] void Fail(const QString& text) {
    throw EScriptError(EScriptError::TKind::Runtime, text, QStringLiteral("EScriptError"), QString(), 0, 0);
}

void CheckCount(const QString& name, int count, int minArgs, int maxArgs) {
    if (count < minArgs || (maxArgs != kScriptAnyCount && count > maxArgs))
        Fail(QStringLiteral("Неверное число параметров при вызове %1").arg(name));
}

}  // namespace

class TScriptRegistry::Impl {
public:
    mutable std::shared_mutex lock;  // guards everything below but the caches
    std::vector<std::shared_ptr<PackageState>> packages;
    Table<GlobalEntry> globals;
    QHash<NameKey, Table<MemberEntry>> members;  // by class, then by member ("" the default one)
    Table<EventTypeEntry> eventTypes;
    std::vector<std::shared_ptr<const InstantEntry>> instant;  // deferred, not run yet

    struct ClassOfType {
        QString best;         // the most derived class whose test recognises the type
        bool byName = false;  // classes without a test exist: the object's own name counts too
    };
    std::mutex cacheLock;  // the class of each C++ type met, until the registry changes
    std::unordered_map<std::type_index, ClassOfType> classCache;

    std::mutex ownedLock;  // objects a script constructor made, which the script may Free
    struct Owned {
        std::weak_ptr<TObjectGuard> guard;
        const PackageState* package = nullptr;
    };
    std::unordered_map<const TObjectGuard*, Owned> owned;
    size_t ownedPruneAt = 64;

    std::mutex waitLock;
    std::condition_variable callEnded;

    // An entry found for a call into its package's code. The package counts the call while the
    // holder lives, and the entry (whose callbacks are the package's code) is let go before the
    // count drops: once unregistering saw no call running, nothing of the package runs again.
    template <class E>
    class Held {
    public:
        Held(Impl& registry, std::shared_ptr<const E> entry) : m_registry(registry), m_entry(std::move(entry)) {
            if (m_entry) {
                m_package = m_entry->package;
                tCalls.push_back(m_package.get());
            }
        }
        ~Held() {
            if (!m_package) return;
            m_entry.reset();
            m_registry.Leave(*m_package);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        explicit operator bool() const noexcept { return m_entry != nullptr; }
        const E* operator->() const noexcept { return m_entry.get(); }
        const E& operator*() const noexcept { return *m_entry; }
        PackageState* Package() const noexcept { return m_package.get(); }

    private:
        Impl& m_registry;
        std::shared_ptr<const E> m_entry;
        std::shared_ptr<PackageState> m_package;
    };

    // Looks an entry up and counts a call into its package before the lock is released.
    template <class E, class F>
    Held<E> Enter(F&& find) {
        std::shared_lock<std::shared_mutex> guard(lock);
        std::shared_ptr<const E> entry = find();
        if (entry) entry->package->calls.fetch_add(1);
        return Held<E>(*this, std::move(entry));
    }

    void Leave(PackageState& package) {
        tCalls.erase(std::find(tCalls.begin(), tCalls.end(), &package));
        if (package.calls.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> guard(waitLock);
            callEnded.notify_all();
        }
    }

    // Forgets the classes found for C++ types; called with the lock held for writing, so that no
    // reader keeps an answer of the registry as it was.
    void Changed() {
        std::lock_guard<std::mutex> guard(cacheLock);
        classCache.clear();
    }

    PackageState* Find(const QString& key) const {
        for (const auto& p : packages)
            if (p->name.toLower() == key) return p.get();
        return nullptr;
    }

    // The state of a registered package; a package object kept past its withdrawal registers
    // nothing more.
    std::shared_ptr<PackageState> Shared(const std::weak_ptr<PackageState>& token) const {
        const std::shared_ptr<PackageState> state = token.lock();
        if (!state || std::find(packages.begin(), packages.end(), state) == packages.end())
            Fail(QStringLiteral("Пакет скриптов уже выгружен"));
        return state;
    }

    void Add(const std::weak_ptr<PackageState>& token, const QString& name, GlobalEntry&& e) {
        if (name.trimmed().isEmpty()) Fail(QStringLiteral("Пустое имя при регистрации в пакете скриптов"));
        std::unique_lock<std::shared_mutex> guard(lock);
        e.package = Shared(token);
        e.name = name.trimmed();
        globals[NameKey{e.name}].push_back(std::make_shared<const GlobalEntry>(std::move(e)));
        Changed();
    }

    void AddMember(const std::weak_ptr<PackageState>& token, const QString& className, MemberEntry&& e, bool isDefault) {
        std::unique_lock<std::shared_mutex> guard(lock);
        const auto cls = Top(globals, className);
        if (!cls || cls->kind != GlobalKind::Class) Fail(QStringLiteral("Класс %1 не зарегистрирован").arg(className));
        e.package = Shared(token);
        auto entry = std::make_shared<const MemberEntry>(std::move(e));
        auto& table = members[NameKey{cls->name}];
        table[NameKey{entry->name}].push_back(entry);
        if (isDefault) table[NameKey{}].push_back(entry);
    }

    // Removes a package's entries (of one name, or all of them).
    void DropPackage(const PackageState* package, const QString& key = QString()) {
        if (key.isEmpty())
            std::erase_if(instant, [package](const auto& e) { return e->package.get() == package; });
        Drop(globals, package, key);
        Drop(eventTypes, package, key);
        for (auto it = members.begin(); it != members.end();) {
            if (key.isEmpty() || SameName(it.key().text, key)) Drop(*it, package);
            it = it->isEmpty() ? members.erase(it) : std::next(it);
        }
    }

    // Waits until no call into the package runs, but for those on this thread's own stack (a
    // package's routine may unregister packages, its own too).
    void WaitForCalls(const PackageState& package) {
        const int own = static_cast<int>(std::count(tCalls.begin(), tCalls.end(), &package));
        std::unique_lock<std::mutex> guard(waitLock);
        while (package.calls.load() > own) callEnded.wait_for(guard, std::chrono::milliseconds(10));
    }

    // ---- classes of objects ----------------------------------------------------------------

    int Depth(const QString& classKey) const {
        int depth = 0;
        QString key = classKey;
        for (; depth < 64; ++depth) {
            const auto cls = Top(globals, key);
            if (!cls || cls->kind != GlobalKind::Class || cls->parentKey.isEmpty()) break;
            key = cls->parentKey;
        }
        return depth;
    }

    // The registered class of an object, or an empty name: the most derived of the classes
    // whose test recognises the object's C++ type (found once per type until the registry
    // changes), or a class registered without a test under the name the object gives itself.
    // Called with the lock held.
    QString ClassKeyOf(const TObject& object) {
        const std::type_index type(typeid(object));
        ClassOfType found;
        bool cached = false;
        {
            std::lock_guard<std::mutex> guard(cacheLock);
            if (const auto it = classCache.find(type); it != classCache.end()) {
                found = it->second;
                cached = true;
            }
        }
        if (!cached) {
            int bestDepth = -1;
            for (auto it = globals.cbegin(); it != globals.cend(); ++it) {
                if (it->empty() || it->back()->kind != GlobalKind::Class) continue;
                const GlobalEntry& e = *it->back();
                if (!e.isInstance) {
                    found.byName = true;
                    continue;
                }
                if (!e.isInstance(object)) continue;
                if (const int depth = Depth(e.name); depth > bestDepth) {
                    found.best = e.name;
                    bestDepth = depth;
                }
            }
            std::lock_guard<std::mutex> guard(cacheLock);
            classCache.emplace(type, found);
        }
        if (found.byName) {
            const auto own = Top(globals, object.ClassName());
            if (own && own->kind == GlobalKind::Class && !own->isInstance &&
                (found.best.isEmpty() || Depth(own->name) >= Depth(found.best)))
                return own->name;
        }
        return found.best;
    }

    // A member along the class chain. Called with the lock held.
    std::shared_ptr<const MemberEntry> FindMember(const QString& classKey, const QString& memberKey) const {
        QString key = classKey;
        for (int guard = 0; guard < 64 && !key.isEmpty(); ++guard) {
            if (const auto table = members.constFind(NameKey{key}); table != members.cend())
                if (auto m = Top(*table, memberKey)) return m;
            const auto cls = Top(globals, key);
            if (!cls || cls->kind != GlobalKind::Class) break;
            key = cls->parentKey;
        }
        return nullptr;
    }

    bool InheritsFrom(const QString& classKey, const QString& ancestorKey) const {
        QString key = classKey;
        for (int guard = 0; guard < 64 && !key.isEmpty(); ++guard) {
            if (SameName(key, ancestorKey)) return true;
            const auto cls = Top(globals, key);
            if (!cls || cls->kind != GlobalKind::Class) break;
            key = cls->parentKey;
        }
        return false;
    }

    QString ClassName(const QString& classKey) const {
        const auto cls = Top(globals, classKey);
        return cls ? cls->name : QString();
    }

    // ---- objects made by scripts -----------------------------------------------------------

    void Own(const Variant& value, PackageState* package) {
        TObject* object = value.ToObject();
        if (!object) return;
        std::lock_guard<std::mutex> guard(ownedLock);
        if (owned.size() >= ownedPruneAt) {
            std::erase_if(owned, [](const auto& item) {
                const auto g = item.second.guard.lock();
                return !g || !g->object.load();
            });
            ownedPruneAt = std::max<size_t>(64, owned.size() * 2);
        }
        owned[object->Guard().get()] = {object->Guard(), package};
    }

    bool Disown(TObject& object) {
        std::lock_guard<std::mutex> guard(ownedLock);
        const auto it = owned.find(object.Guard().get());
        if (it == owned.end() || it->second.guard.lock() != object.Guard()) return false;
        owned.erase(it);
        return true;
    }

    // The objects the package's constructors made for scripts, taken out of the list.
    std::vector<TObject*> TakeOwned(const PackageState* package) {
        std::vector<TObject*> objects;
        std::lock_guard<std::mutex> guard(ownedLock);
        for (auto it = owned.begin(); it != owned.end();) {
            if (it->second.package != package) {
                ++it;
                continue;
            }
            if (const auto g = it->second.guard.lock())
                if (TObject* object = g->object.load()) objects.push_back(object);
            it = owned.erase(it);
        }
        return objects;
    }
};

// ---- registry ----------------------------------------------------------------------------------

TScriptRegistry::TScriptRegistry() : d(std::make_unique<Impl>()) {}
TScriptRegistry::~TScriptRegistry() = default;

bool TScriptRegistry::RegisterPackage(const QString& name, const std::function<void(TScriptPackage&)>& body) {
    const QString key = name.trimmed().toLower();
    if (key.isEmpty()) Fail(QStringLiteral("Пустое имя пакета скриптов"));
    auto state = std::make_shared<PackageState>();
    state->name = name.trimmed();
    {
        std::unique_lock<std::shared_mutex> guard(d->lock);
        if (d->Find(key)) return false;
        d->packages.push_back(state);
    }
    TScriptPackage package(*this, state->name, state);
    try {
        // The body is the package's code too: what it binds belongs to the package.
        state->calls.fetch_add(1);
        tCalls.push_back(state.get());
        const auto leave = qScopeGuard([&] { d->Leave(*state); });
        body(package);
    } catch (...) {
        UnregisterPackage(state->name);
        throw;
    }
    return true;
}

bool TScriptRegistry::UnregisterPackage(const QString& name) {
    std::shared_ptr<PackageState> state;
    {
        std::unique_lock<std::shared_mutex> guard(d->lock);
        const QString key = name.trimmed().toLower();
        const auto it = std::find_if(d->packages.begin(), d->packages.end(),
                                     [&](const auto& p) { return p->name.toLower() == key; });
        if (it == d->packages.end()) return false;
        state = *it;
        d->packages.erase(it);
        d->DropPackage(state.get());
        d->Changed();
    }
    d->WaitForCalls(*state);
    // What scripts still hold of the package is cut off while its code is still loaded: the
    // objects its constructors made for scripts are destroyed (scripts see them destroyed), and
    // records bound to its fields no longer reach them.
    for (TObject* object : d->TakeOwned(state.get())) delete object;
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

void TScriptRegistry::RunInstantRegistrations() {
    for (;;) {
        // One at a time, taken off the list first: a procedure may register or withdraw
        // packages itself, and another thread may run the list at the same time.
        std::shared_ptr<const InstantEntry> next;
        {
            std::unique_lock<std::shared_mutex> guard(d->lock);
            if (d->instant.empty()) return;
            next = d->instant.front();
            d->instant.erase(d->instant.begin());
            next->package->calls.fetch_add(1);
        }
        const Impl::Held<InstantEntry> held(*d, std::move(next));
        held->procedure();
    }
}

QStringList TScriptRegistry::Packages() const {
    std::shared_lock<std::shared_mutex> guard(d->lock);
    QStringList names;
    for (const auto& p : d->packages) names << p->name;
    return names;
}

TScriptRegistry& ScriptRegistry() {
    static TScriptRegistry registry;
    return registry;
}

// ---- package -----------------------------------------------------------------------------------

void TScriptPackage::RegisterProc(const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    GlobalEntry e;
    e.kind = GlobalKind::Proc;
    e.proc = {std::move(fn), minArgs, maxArgs};
    m_registry.Internal().Add(m_token, name, std::move(e));
}

void TScriptPackage::RegisterConst(const QString& name, const Variant& value) {
    GlobalEntry e;
    e.kind = GlobalKind::Const;
    e.value = value;
    m_registry.Internal().Add(m_token, name, std::move(e));
}

void TScriptPackage::RegisterEnum(const QString&, const QStringList& names, int first) {
    for (int i = 0; i < names.size(); ++i) RegisterConst(names.at(i), Variant(first + i));
}

void TScriptPackage::RegisterSetConst(const QString& name, quint64 members) {
    RegisterConst(name, ScriptSetFromBits(members));
}

void TScriptPackage::RegisterVar(const QString& name, TScriptVarGetter get, TScriptVarSetter set) {
    GlobalEntry e;
    e.kind = GlobalKind::Var;
    e.get = std::move(get);
    e.set = std::move(set);
    m_registry.Internal().Add(m_token, name, std::move(e));
}

void TScriptPackage::RegisterObject(const QString& name, TObject* object) {
    GlobalEntry e;
    e.kind = GlobalKind::Object;
    e.value = Variant::FromObject(object);
    m_registry.Internal().Add(m_token, name, std::move(e));
}

void TScriptPackage::RegisterEvent(const QString& typeName, const QStringList& params) {
    auto& r = m_registry.Internal();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    auto e = std::make_shared<EventTypeEntry>();
    e->package = r.Shared(m_token);
    e->name = typeName;
    e->params = params;
    r.eventTypes[NameKey{typeName}].push_back(std::move(e));
}

void TScriptPackage::RegisterRecord(const QString& typeName, const std::vector<TScriptRecordField>& fields,
                                    bool creatable) {
    GlobalEntry e;
    e.kind = GlobalKind::Record;
    for (const TScriptRecordField& f : fields) {
        e.fields << f.name;
        e.initial.push_back(f.initial);
    }
    e.creatable = creatable;
    e.value = Variant::FromInterface(std::make_shared<TypeRef>(typeName, true));
    m_registry.Internal().Add(m_token, typeName, std::move(e));
}

void TScriptPackage::RegisterExceptionClass(const QString& name, const QString& parent) {
    GlobalEntry e;
    e.kind = GlobalKind::ExceptionClass;
    e.parent = parent.isEmpty() ? QStringLiteral("Exception") : parent;
    e.value = ScriptExceptionClass(name);
    m_registry.Internal().Add(m_token, name, std::move(e));
}

TScriptClass TScriptPackage::RegisterClass(const QString& name, const QString& parent,
                                           std::function<bool(const TObject&)> isInstance) {
    GlobalEntry e;
    e.kind = GlobalKind::Class;
    e.parentKey = parent.trimmed();
    e.isInstance = std::move(isInstance);
    e.value = Variant::FromInterface(std::make_shared<TypeRef>(name, false));
    m_registry.Internal().Add(m_token, name, std::move(e));
    return TScriptClass(*this, name);
}

void TScriptPackage::RegisterForInstant(std::function<void()> procedure) {
    auto& r = m_registry.Internal();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    auto e = std::make_shared<InstantEntry>();
    e->package = r.Shared(m_token);
    e->procedure = std::move(procedure);
    r.instant.push_back(std::move(e));
}

void TScriptPackage::UnregisterConst(const QString& name) { UnregisterProcedure(name); }

void TScriptPackage::UnregisterProcedure(const QString& name) {
    auto& r = m_registry.Internal();
    {
        std::unique_lock<std::shared_mutex> guard(r.lock);
        r.DropPackage(r.Shared(m_token).get(), name.trimmed());
        r.Changed();
    }
}

// ---- class members -----------------------------------------------------------------------------

namespace {

MemberEntry Callback(MemberKind kind, const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    MemberEntry e;
    e.kind = kind;
    e.name = name;
    e.proc = {std::move(fn), minArgs, maxArgs};
    return e;
}

}  // namespace

TScriptClass& TScriptClass::Constructor(const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class,
                                              Callback(MemberKind::Constructor, name, std::move(fn), minArgs, maxArgs), false);
    return *this;
}

TScriptClass& TScriptClass::ClassMethod(const QString& name, TScriptProc fn, int minArgs, int maxArgs) {
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class,
                                              Callback(MemberKind::ClassMethod, name, std::move(fn), minArgs, maxArgs), false);
    return *this;
}

TScriptClass& TScriptClass::Method(const QString& name, TScriptMethod fn, int minArgs, int maxArgs) {
    MemberEntry e;
    e.kind = MemberKind::Method;
    e.name = name;
    e.method = std::move(fn);
    e.proc.minArgs = minArgs;
    e.proc.maxArgs = maxArgs;
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), false);
    return *this;
}

TScriptClass& TScriptClass::Property(const QString& name, TScriptGetter get, TScriptSetter set) {
    MemberEntry e;
    e.kind = MemberKind::Property;
    e.name = name;
    e.get = std::move(get);
    e.set = std::move(set);
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), false);
    return *this;
}

TScriptClass& TScriptClass::IndexedProperty(const QString& name, int indexCount, bool isDefault, TScriptGetter get,
                                            TScriptSetter set) {
    MemberEntry e;
    e.kind = MemberKind::Indexed;
    e.name = name;
    e.indexCount = std::max(1, indexCount);
    e.get = std::move(get);
    e.set = std::move(set);
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), isDefault);
    return *this;
}

TScriptClass& TScriptClass::Event(const QString& name, const QString& eventType, TScriptEventGetter get,
                                  TScriptEventSetter set) {
    MemberEntry e;
    e.kind = MemberKind::Event;
    e.name = name;
    e.eventType = eventType;
    e.eventGet = std::move(get);
    e.eventSet = std::move(set);
    m_package.m_registry.Internal().AddMember(m_package.m_token, m_class, std::move(e), false);
    return *this;
}

TScriptClass& TScriptClass::Published(std::shared_ptr<const IScriptPropertySource> source) {
    for (int i = 0; i < source->Count(); ++i) {
        const bool isSet = source->IsSet(i);
        TScriptGetter get = [source, i, isSet](TObject& self, const TScriptArgs&) {
            const Variant v = source->Get(self, i);
            return isSet ? ScriptSetFromBits(static_cast<quint64>(v.ToInt64())) : v;
        };
        TScriptSetter set;
        if (!source->IsReadOnly(i))
            set = [source, i, isSet](TObject& self, const TScriptArgs&, const Variant& value) {
                source->Set(self, i, isSet ? Variant(static_cast<long long>(ScriptSetToBits(value))) : value);
            };
        Property(source->Name(i), std::move(get), std::move(set));
    }
    return *this;
}

// ---- how scripts reach the registry ------------------------------------------------------------

namespace {

using Impl = TScriptRegistry::Impl;

Impl& Registry() { return ScriptRegistry().Internal(); }

std::shared_ptr<TypeRef> TypeOf(const Variant& value) {
    return value.VarType() == varUnknown ? value.ToInterface<TypeRef>() : nullptr;
}

[[noreturn]] void FailDestroyed(const QString& name) { Fail(QStringLiteral("Объект уже уничтожен: %1").arg(name)); }

// Calls a routine, constructor or class method; what a constructor makes is the script's.
Variant CallProc(Impl& r, const QString& name, const Callable& proc, bool construct, PackageState* package,
                 TScriptArgs& args) {
    CheckCount(name, args.Count(), proc.minArgs, proc.maxArgs);
    Variant result = proc.fn(args);
    if (construct) r.Own(result, package);
    return result;
}

// A handler of an event property from what the script assigned: a routine name of the engine
// that runs the script, or nothing.
TScriptEvent HandlerFrom(Impl& r, const MemberEntry& m, const Variant& value) {
    // '' and nil clear the event.
    if (value.IsEmptyOrNull() || (value.IsObject() && !value.ToObject() && !value.ToQObject())) return TScriptEvent();
    if (!value.IsString())
        Fail(QStringLiteral("Событию %1 можно присвоить только имя процедуры скрипта").arg(m.name));
    const QString routine = value.ToString().trimmed();
    if (routine.isEmpty()) return TScriptEvent();
    TDCScripter* engine = CurrentEngine();
    if (!engine) Fail(QStringLiteral("Событию %1 можно присвоить процедуру только из скрипта").arg(m.name));
    int params = -1;
    {
        std::shared_lock<std::shared_mutex> guard(r.lock);
        if (const auto type = Top(r.eventTypes, m.eventType)) params = static_cast<int>(type->params.size());
    }
    return engine->BindEvent(routine, params);
}

// A member of a class value: constructors and class methods.
bool ClassMember(Impl& r, const TypeRef& type, const QString& name, TScriptArgs& args, Variant& result) {
    if (type.record) {
        bool creatable = false;
        {
            std::shared_lock<std::shared_mutex> guard(r.lock);
            const auto e = Top(r.globals, type.name);
            if (!e || e->kind != GlobalKind::Record) return false;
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
    bool known = false;
    const auto m = r.Enter<MemberEntry>([&]() -> std::shared_ptr<const MemberEntry> {
        const auto cls = Top(r.globals, type.name);
        known = cls && cls->kind == GlobalKind::Class;
        if (!known) return nullptr;
        auto found = r.FindMember(type.name, name);
        return found && (found->kind == MemberKind::Constructor || found->kind == MemberKind::ClassMethod) ? found : nullptr;
    });
    if (!m) {
        if (!known || !Is(name, "ClassName") || args.Count() != 0) return false;
        result = Variant(type.name);
        return true;
    }
    result = CallProc(r, m->name, m->proc, m->kind == MemberKind::Constructor, m.Package(), args);
    return true;
}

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
            record.Set(i, args[0]);
            return true;
        }
    }
    return false;
}

// The member of an object's registered class; the class key is empty for an object of no
// registered class.
Impl::Held<MemberEntry> ObjectMember(Impl& r, TObject& object, const QString& name, QString& classKey) {
    return r.Enter<MemberEntry>([&] {
        classKey = r.ClassKeyOf(object);
        return classKey.isEmpty() ? nullptr : r.FindMember(classKey, name);
    });
}

[[noreturn]] void FailIndices(const MemberEntry& m) {
    Fail(QStringLiteral("Неверное число индексов свойства %1").arg(m.name.isEmpty() ? QStringLiteral("по умолчанию") : m.name));
}

}  // namespace

namespace script {

bool FindRecordType(const QString& name, QString& typeName, QStringList& fields, std::vector<Variant>& initial) {
    auto& r = Registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    const auto e = Top(r.globals, name);
    if (!e || e->kind != GlobalKind::Record) return false;
    typeName = e->name;
    fields = e->fields;
    initial = e->initial;
    return true;
}

void AdoptBoundRecord(const std::shared_ptr<TScriptRecord>& record) {
    if (tCalls.empty()) return;
    PackageState& package = *const_cast<PackageState*>(tCalls.back());
    std::lock_guard<std::mutex> guard(package.boundLock);
    std::erase_if(package.bound, [](const std::weak_ptr<TScriptRecord>& w) { return w.expired(); });
    package.bound.push_back(record);
}

bool ChainHost::GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) {
    if (m_inner.GetName(name, access, args, result)) return true;
    auto& r = Registry();
    const auto e = r.Enter<GlobalEntry>([&] { return Top(r.globals, name); });
    if (!e) return false;
    if (e->kind == GlobalKind::Proc) {
        // `F[i]` with a routine F: not a call here; the engine indexes F's result instead.
        if (access == TScriptAccess::Index) return false;
        result = CallProc(r, e->name, e->proc, false, e.Package(), args);
        return true;
    }
    if (access == TScriptAccess::Index || args.Count() > 0) return false;
    switch (e->kind) {
    case GlobalKind::Var: result = e->get(); return true;
    case GlobalKind::Object:
        if (ScriptObjectDestroyed(e->value)) FailDestroyed(e->name);
        result = e->value;
        return true;
    default: result = e->value; return true;
    }
}

bool ChainHost::SetName(const QString& name, const Variant& value) {
    if (m_inner.SetName(name, value)) return true;
    auto& r = Registry();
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
    if (object.VarType() == varUnknown) {
        if (const auto type = TypeOf(object)) return access != TScriptAccess::Index && ClassMember(r, *type, name, args, result);
        if (const auto record = ScriptRecordOf(object))
            return access != TScriptAccess::Index && RecordMember(*record, name, args, result);
        return false;
    }
    TObject* self = object.ToObject();
    if (!self) {
        if (ScriptObjectDestroyed(object)) FailDestroyed(name);
        return false;
    }
    QString classKey;
    const auto m = ObjectMember(r, *self, name, classKey);
    if (!m) {
        if (classKey.isEmpty() || access == TScriptAccess::Index || args.Count() > 0) return false;
        if (Is(name, "ClassName")) {
            std::shared_lock<std::shared_mutex> guard(r.lock);
            result = Variant(r.ClassName(classKey));
            return true;
        }
        if (Is(name, "Free")) {
            if (!r.Disown(*self))
                Fail(QStringLiteral("Объект %1 создан программой, скрипт не может его уничтожить").arg(r.ClassName(classKey)));
            delete self;
            return true;
        }
        return false;
    }
    switch (m->kind) {
    case MemberKind::Constructor:
    case MemberKind::ClassMethod:
        if (access == TScriptAccess::Index) return false;
        result = CallProc(r, m->name, m->proc, m->kind == MemberKind::Constructor, m.Package(), args);
        return true;
    case MemberKind::Method:
        if (access == TScriptAccess::Index) return false;
        CheckCount(m->name, args.Count(), m->proc.minArgs, m->proc.maxArgs);
        result = m->method(*self, args);
        return true;
    case MemberKind::Property:
        if (args.Count() > 0) return false;  // indices of the property's value, or an error of the engine
        result = m->get(*self, args);
        return true;
    case MemberKind::Indexed:
        if (access != TScriptAccess::Index || args.Count() != m->indexCount) FailIndices(*m);
        result = m->get(*self, args);
        return true;
    case MemberKind::Event: {
        if (args.Count() > 0) return false;
        const TScriptEvent handler = m->eventGet(*self);
        result = handler.Assigned() ? Variant(handler.RoutineName()) : Variant();
        return true;
    }
    }
    return false;
}

bool ChainHost::SetMember(const Variant& object, const QString& name, const TScriptArgs& indices, const Variant& value) {
    if (m_inner.SetMember(object, name, indices, value)) return true;
    auto& r = Registry();
    if (object.VarType() == varUnknown) {
        const auto record = ScriptRecordOf(object);
        if (!record || indices.Count() > 0) return false;
        const int i = record->FieldIndex(name);
        if (i < 0) return false;
        record->Set(i, value);
        return true;
    }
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
        m->eventSet(*self, HandlerFrom(r, *m, value));
        return true;
    default:
        return false;
    }
}

bool ChainHost::HasMember(const Variant& object, const QString& name) {
    if (m_inner.HasMember(object, name)) return true;
    auto& r = Registry();
    if (const auto record = ScriptRecordOf(object)) return record->FieldIndex(name) >= 0;
    if (const auto type = TypeOf(object)) {
        if (Is(name, "ClassName")) return true;
        if (type->record) return Is(name, "Create");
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
    result = Is(className, "TObject") || r.InheritsFrom(classKey, className);
    return true;
}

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
thread_local TDCScripter* tEngine = nullptr;
}

TDCScripter* CurrentEngine() { return tEngine; }

EngineScope::EngineScope(TDCScripter* engine) : m_previous(std::exchange(tEngine, engine)) {}
EngineScope::~EngineScope() { tEngine = m_previous; }

}  // namespace script
