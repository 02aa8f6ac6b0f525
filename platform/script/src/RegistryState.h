#pragma once
// The state of the registry of host names, shared by the registration side
// (ScriptRegistry.cpp) and the side scripts reach it through (RegistryHost.cpp).

#include "RegistryHost.h"
#include "script/ScriptDesign.h"
#include "script/ScriptError.h"
#include "script/ScriptRegistry.h"

#include <variant/Exceptions.h>

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace script {

// One registered package; calls into its code are counted so that unregistering can wait
// until none runs.
struct PackageState {
    QString name;
    std::atomic<int> calls{0};
    std::mutex boundLock; // records bound to the package's fields, cut off when it goes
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
    Variant value; // a constant, an object, the class value of a class or record type
    TScriptVarGetter get;
    TScriptVarSetter set;
    QString parentKey; // class
    std::function<bool(const TObject&)> isInstance;
    QStringList fields; // record type
    std::vector<Variant> initial;
    bool creatable = false;
    QString parent; // exception class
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

// A design-time registration (ScriptDesign.h).
enum class DesignKind : unsigned char { Component, StreamedClass, PropertyEditor, ComponentEditor };

struct DesignEntry {
    std::shared_ptr<PackageState> package;
    DesignKind kind = DesignKind::Component;
    QString page;                            // Component
    std::shared_ptr<const TDesignClass> cls; // Component, StreamedClass
    QString propertyType;                    // PropertyEditor
    QString ownerClass;                      // PropertyEditor, ComponentEditor
    QString propertyName;                    // PropertyEditor
    TPropertyEditorFactory propertyEditor;
    TComponentEditorFactory componentEditor;
};

struct LateEntry {
    std::shared_ptr<PackageState> package;
    TScriptLateGetter get;
    TScriptLateSetter set;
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

} // namespace script

namespace script {

// A name as scripts write it, hashed and compared ignoring letter case without a lower-case
// copy (names are looked up on every call of a host routine).
struct NameKey {
    QString text;
};

inline bool operator==(const NameKey& a, const NameKey& b) noexcept {
    return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
}

inline size_t qHash(const NameKey& key, size_t seed = 0) noexcept {
    size_t h = seed;
    for (const QChar c : key.text) {
        char16_t u = c.unicode();
        if (u < 0x80)
            u = (u >= u'A' && u <= u'Z') ? u + 32 : u;
        else
            u = static_cast<char16_t>(QChar::toLower(char32_t(u)));
        h = h * 31 + u;
    }
    return h;
}

template <class E> using Stack = std::vector<std::shared_ptr<const E>>;

template <class E> using Table = QHash<NameKey, Stack<E>>;

template <class E> std::shared_ptr<const E> Top(const Table<E>& map, const QString& name) {
    const auto it = map.constFind(NameKey{name});
    return it == map.cend() || it->empty() ? nullptr : it->back();
}

inline bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Drops the entries of one package (all of them when `key` is empty, else those of that name).
template <class E> void Drop(Table<E>& map, const PackageState* package, const QString& key = QString()) {
    for (auto it = map.begin(); it != map.end();) {
        if (key.isEmpty() || SameName(it.key().text, key))
            std::erase_if(
                *it, [package](const std::shared_ptr<const E>& e) { return e->package.get() == package; });
        it = it->empty() ? map.erase(it) : std::next(it);
    }
}

// The packages whose code runs on this thread (a package may appear more than once).
extern thread_local std::vector<const PackageState*> tCalls;

inline bool Is(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

[[noreturn]] inline void Fail(const QString& text) {
    throw EScriptError(EScriptError::TKind::Runtime, text, QStringLiteral("EScriptError"), QString(), 0, 0);
}

inline void CheckCount(const QString& name, int count, int minArgs, int maxArgs) {
    if (count < minArgs || (maxArgs != kScriptAnyCount && count > maxArgs))
        Fail(QStringLiteral("Неверное число параметров при вызове %1").arg(name));
}

// The registry's state and its locks. Lock order: `lock` before `cacheLock`, never the other way
// round; `waitLock`, `ownedLock` and a package's `boundLock` are taken alone, with no other of
// these locks held and none taken while one of them is:
//
//   lock       the names: packages, globals, members, event types, instant and design-time
//              registrations
//     cacheLock  the class found for each C++ type (Changed and the class look-ups take it
//                with `lock` held)
//   waitLock   the wake-up of WaitForCalls (Release takes it after a call has left the lock)
//   ownedLock  objects that scripts constructed
//   boundLock  records bound to a package's fields (PackageState)
//
// Calls into a package's code (routines, constructors, event handlers) run with no lock held:
// they may call back into the registry.
class RegistryState {
public:
    mutable std::shared_mutex lock;           // guards everything below but the caches
    std::atomic<std::uint64_t> generation{0}; // moves on with every change of the names
    std::vector<std::shared_ptr<PackageState>> packages;
    Table<GlobalEntry> globals;
    QHash<NameKey, Table<MemberEntry>> members; // by class, then by member ("" the default one)
    Table<EventTypeEntry> eventTypes;
    std::vector<std::shared_ptr<const InstantEntry>> instant; // deferred, not run yet
    std::vector<std::shared_ptr<const LateEntry>> late;       // late binders, oldest first
    std::vector<std::shared_ptr<const DesignEntry>> design;   // design-time, oldest first

    struct ClassOfType {
        QString best;        // the most derived class whose test recognises the type
        bool byName = false; // classes without a test exist: the object's own name counts too
    };
    std::mutex cacheLock; // the class of each C++ type met, until the registry changes
    std::unordered_map<std::type_index, ClassOfType> classCache;

    std::mutex ownedLock; // objects a script constructor made, which the script may Free
    struct Owned {
        std::weak_ptr<TObjectGuard> guard;
        const PackageState* package = nullptr;
    };
    std::unordered_map<const TObjectGuard*, Owned> owned;
    size_t ownedPruneAt = 64;

    std::mutex waitLock;
    std::condition_variable callEnded;
    std::atomic<int> waiting{0}; // threads in WaitForCalls: the end of a call wakes them only then

    // An entry found for a call into its package's code. The package counts the call while the
    // holder lives, and the entry (whose callbacks are the package's code) is let go before the
    // count drops: once unregistering saw no call running, nothing of the package runs again.
    // The holder either shares the entry or borrows it from a cache that keeps it (and with it
    // the package) for as long as the holder counts among the cache place's `holders`.
    template <class E> class Held {
    public:
        Held(RegistryState& registry, std::shared_ptr<const E> entry)
            : m_registry(registry), m_entry(std::move(entry)), m_ptr(m_entry.get()) {
            if (m_entry) {
                m_package = m_entry->package;
                Counted(m_package.get());
            }
        }
        Held(RegistryState& registry, const E& borrowed, int& holders)
            : m_registry(registry), m_ptr(&borrowed), m_holders(&holders) {
            ++holders;
            Counted(borrowed.package.get());
        }
        ~Held() {
            if (!m_ptr) return;
            m_entry.reset();
            m_registry.Leave(*m_packagePtr, *m_calls);
            if (m_holders) --*m_holders;
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        explicit operator bool() const noexcept { return m_ptr != nullptr; }
        const E* operator->() const noexcept { return m_ptr; }
        const E& operator*() const noexcept { return *m_ptr; }
        PackageState* Package() const noexcept { return m_packagePtr; }

    private:
        void Counted(PackageState* package) {
            m_packagePtr = package;
            m_calls = &tCalls;
            m_calls->push_back(package);
        }

        RegistryState& m_registry;
        std::shared_ptr<const E> m_entry;
        std::shared_ptr<PackageState> m_package;
        const E* m_ptr = nullptr;
        PackageState* m_packagePtr = nullptr;
        int* m_holders = nullptr;
        std::vector<const PackageState*>* m_calls = nullptr; // this thread's tCalls, found once
    };

    // Looks an entry up and counts a call into its package before the lock is released.
    template <class E, class F> Held<E> Enter(F&& find) {
        std::shared_lock<std::shared_mutex> guard(lock);
        std::shared_ptr<const E> entry = find();
        if (entry) entry->package->calls.fetch_add(1);
        return Held<E>(*this, std::move(entry));
    }

    void Leave(PackageState& package, std::vector<const PackageState*>& calls = tCalls) {
        calls.erase(std::find(calls.begin(), calls.end(), &package));
        Release(package);
    }

    // Uncounts a call into the package's code. A waiter counts itself in `waiting` before it
    // reads the calls, and this reads `waiting` after it changed them: one of the two sees the
    // other, so a wake-up is not lost.
    void Release(PackageState& package) {
        if (package.calls.fetch_sub(1) == 1 && waiting.load() > 0) {
            std::lock_guard<std::mutex> guard(waitLock);
            callEnded.notify_all();
        }
    }

    // Counts a call into the package of an entry found earlier, without the lock, when the
    // registry has not changed since `seen` (its generation then); false, counting nothing,
    // when it has. Withdrawing a package changes the generation before it waits for the calls
    // counted: either this sees the change or the withdrawal sees the call.
    bool Reenter(PackageState& package, std::uint64_t seen) {
        package.calls.fetch_add(1);
        if (generation.load() == seen) return true;
        Release(package);
        return false;
    }

    // Forgets the classes found for C++ types and moves the generation on; called with the lock
    // held for writing, so that no reader keeps an answer of the registry as it was.
    void Changed() {
        generation.fetch_add(1);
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

    void AddMember(const std::weak_ptr<PackageState>& token, const QString& className, MemberEntry&& e,
                   bool isDefault) {
        std::unique_lock<std::shared_mutex> guard(lock);
        const auto cls = Top(globals, className);
        if (!cls || cls->kind != GlobalKind::Class)
            Fail(QStringLiteral("Класс %1 не зарегистрирован").arg(className));
        e.package = Shared(token);
        auto entry = std::make_shared<const MemberEntry>(std::move(e));
        auto& table = members[NameKey{cls->name}];
        table[NameKey{entry->name}].push_back(entry);
        if (isDefault) table[NameKey{}].push_back(entry);
    }

    // Removes a package's entries (of one name, or all of them).
    void DropPackage(const PackageState* package, const QString& key = QString()) {
        if (key.isEmpty()) {
            std::erase_if(instant, [package](const auto& e) { return e->package.get() == package; });
            std::erase_if(late, [package](const auto& e) { return e->package.get() == package; });
            std::erase_if(design, [package](const auto& e) { return e->package.get() == package; });
        }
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
        waiting.fetch_add(1);
        while (package.calls.load() > own)
            callEnded.wait_for(guard, std::chrono::milliseconds(10));
        waiting.fetch_sub(1);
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

} // namespace script

class TScriptRegistry::Impl : public script::RegistryState {};
