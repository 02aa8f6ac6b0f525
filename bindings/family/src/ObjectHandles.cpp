/*
 * Wraps Qt objects, and parts that are not QObjects, in handles that scripts can hold. The public
 * functions go through Make, which files a handle under the address of its object or part and ties
 * it to the destroyed signal of the object or anchor. Plain handles are owned by the table and
 * reused; owning handles belong to the script registry and run a destroy function when they die.
 * Drop, the handle's destructor and ReleaseHandles are the ways an entry leaves the table.
 */
#include <bindings/ObjectHandles.h>

#include <QMetaObject>
#include <QSet>
#include <memory>
#include <mutex>
#include <unordered_map>

// The handles the package holds: one per live object or part. The lock guards both tables; the
// connections to the objects' destroyed signals are cut before the package goes, so that no
// object destroyed later calls into an unloaded library.
struct HandleAccess {
    struct Entry {
        TObjectHandle* handle = nullptr;
        std::unique_ptr<TObjectHandle> kept; // empty for a handle the registry owns
        QMetaObject::Connection connection;
    };

    // Recursive because Make calls Drop while it already holds the lock.
    static std::recursive_mutex& Lock() {
        static std::recursive_mutex lock;
        return lock;
    }
    static std::unordered_map<const void*, Entry>& Entries() {
        static std::unordered_map<const void*, Entry> entries;
        return entries;
    }
    static QSet<QString>& Classes() {
        static QSet<QString> classes;
        return classes;
    }

    static QString ClassOf(QObject* object, const QString& fallback) {
        std::lock_guard guard(Lock());
        // Walks from the object's own class up to its bases, so the nearest registered class wins:
        // with only QWidget registered, a QPushButton is a QWidget to scripts.
        for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
            const QString name = QString::fromLatin1(meta->className());
            if (Classes().contains(name)) return name;
        }
        return fallback;
    }

    // Forgets the handle of a destroyed object or anchor: scripts that still hold it see a
    // destroyed object.
    static void Drop(const void* key) {
        // Declared outside the locked block, so that the handle dies after this function's guard
        // is released.
        std::unique_ptr<TObjectHandle> gone;
        {
            std::lock_guard guard(Lock());
            auto it = Entries().find(key);
            if (it == Entries().end()) return;
            QObject::disconnect(it->second.connection);
            gone = std::move(it->second.kept);
            Entries().erase(it);
        }
    }

    static Variant Make(const void* key, QObject* anchor, std::function<TObjectHandle*()> create,
                        bool owned) {
        std::lock_guard guard(Lock());
        // A plain request reuses whatever handle the key has, an owning one included; thus one
        // object keeps one identity in scripts.
        if (!owned)
            if (auto it = Entries().find(key); it != Entries().end())
                return Variant::FromObject(it->second.handle);
        Entry entry;
        entry.handle = create();
        if (!owned) entry.kept.reset(entry.handle);
        entry.connection = QObject::connect(anchor, &QObject::destroyed, [key] { Drop(key); });
        TObjectHandle* handle = entry.handle;
        // An earlier handle must go before the new entry is stored: overwriting it would lose its
        // connection, which would then stay active and later drop the wrong entry.
        if (owned) Drop(key);
        Entries()[key] = std::move(entry);
        return Variant::FromObject(handle);
    }
};

TObjectHandle::TObjectHandle(QString className, QObject* object, void* part, std::function<void()> destroy)
    : m_class(std::move(className)), m_object(part ? nullptr : object), m_anchor(object), m_part(part),
      m_destroy(std::move(destroy)) {}

TObjectHandle::~TObjectHandle() {
    if (!m_destroy) return;
    // Must be the same key that Make used: the part if there is one, else the object.
    const void* key = m_part ? m_part : static_cast<const void*>(m_anchor.data());
    {
        std::lock_guard guard(HandleAccess::Lock());
        auto it = HandleAccess::Entries().find(key);
        // A newer handle may have taken over the key; its entry must stay.
        if (it != HandleAccess::Entries().end() && it->second.handle == this) {
            QObject::disconnect(it->second.connection);
            HandleAccess::Entries().erase(it);
        }
    }
    // The entry is already gone and its connection cut, so deleting the object does not come back
    // through Drop for this handle. An object that died earlier leaves no anchor and is not
    // destroyed again.
    if (m_anchor || m_part) m_destroy();
}

void AddHandleClass(const QString& className) {
    std::lock_guard guard(HandleAccess::Lock());
    HandleAccess::Classes().insert(className);
}

Variant HandleOf(QObject* object, const QString& className) {
    if (!object) return Variant::FromObject(nullptr);
    const QString cls = HandleAccess::ClassOf(object, className);
    return HandleAccess::Make(
        object, object, [&] { return new TObjectHandle(cls, object, nullptr, {}); }, false);
}

Variant OwningHandle(QObject* object, const QString& className) {
    // The object must not be null here, unlike in HandleOf: ClassOf reads its meta-object at once.
    const QString cls = HandleAccess::ClassOf(object, className);
    // The guard turns null when the object dies by other means, for example with its Qt parent,
    // and deleting null does nothing.
    QPointer<QObject> guarded(object);
    return HandleAccess::Make(
        object, object,
        [&] { return new TObjectHandle(cls, object, nullptr, [guarded] { delete guarded.data(); }); }, true);
}

Variant PartHandleOf(void* part, QObject* anchor, const QString& className) {
    if (!part || !anchor) return Variant::FromObject(nullptr);
    // A part has no meta-object to ask, so the given class name is used as it stands.
    return HandleAccess::Make(
        part, anchor, [&] { return new TObjectHandle(className, anchor, part, {}); }, false);
}

Variant OwningPartHandle(void* part, QObject* anchor, const QString& className,
                         std::function<void()> destroy) {
    return HandleAccess::Make(
        part, anchor, [&] { return new TObjectHandle(className, anchor, part, std::move(destroy)); }, true);
}

void ReleaseHandles() {
    std::unordered_map<const void*, HandleAccess::Entry> entries;
    {
        std::lock_guard guard(HandleAccess::Lock());
        for (auto& [key, entry] : HandleAccess::Entries())
            QObject::disconnect(entry.connection);
        // The handles move to a local table and are destroyed at the end of the function, outside
        // the lock.
        entries.swap(HandleAccess::Entries());
        HandleAccess::Classes().clear();
    }
    // Handles the registry owns were destroyed with the package's withdrawal; what is left is
    // the package's own.
}

QObject& HandleObject(const Variant& value) {
    auto* handle = dynamic_cast<TObjectHandle*>(value.ToObject());
    if (!handle) {
        // A value whose object has died also reads as null, but is not identical to a real nil;
        // this is how the two errors are told apart.
        if (value.IsObject() && !value.ToObject() && !value.Identical(Variant::FromObject(nullptr)))
            throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
        throw EConvertError(QString::fromUtf8("Ожидается объект"));
    }
    QObject* object = handle->Object();
    if (!object) throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
    return *object;
}
