/*
 * Reads, writes, copies and tests properties by name through class information, and keeps the
 * registry that finds a class by its name. An object's class information comes from the object
 * itself if it is a TPersistent, otherwise from a table keyed by its dynamic type; a small memo in
 * each thread spares repeating that search. Access by name goes through GetPropInfo and then the
 * property's own getter or setter. The type table and the registry are shared between threads,
 * each under its own read-write lock, and hold plain pointers, so registered class information
 * must outlive its entry.
 */
#include "corelib/PropertyTable.h"

#include "ParamsStreaming.h"
#include "corelib/Collections.h"
#include "corelib/Persistent.h"

#include "corelib/QzParams.h"

#include <QHash>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_map>

namespace {

TTypeInfo Simple(TTypeKind kind, const char* name, TFloatType floatType = TFloatType::ftDouble) {
    TTypeInfo t;
    t.Kind = kind;
    t.Name = QString::fromLatin1(name);
    t.FloatType = floatType;
    return t;
}

// Class informations attached to types outside the persistent family. `generation` counts the
// attachments, so that what a thread remembers of them (TypeMemo) is known to be stale.
struct TypeInfos {
    std::shared_mutex lock;
    std::unordered_map<std::type_index, const TClassInfo*> byType{
        {std::type_index(typeid(TParam)), &ParamClassInfo()},
        {std::type_index(typeid(TQzParam)), &QzParamClassInfo()}};
    // Read without the lock in MemoOf, hence atomic.
    std::atomic<unsigned> generation{0};
};
TypeInfos& AttachedInfos() {
    static TypeInfos infos;
    return infos;
}

// What an object's dynamic type is to the property table: where its persistent part lies (the
// dynamic_cast to TPersistent, which across libraries costs hundreds of instructions) or the
// class information attached to it. Each thread remembers the last few types it met: streaming
// goes back and forth between a node and its parameters, object after object of the same types.
struct TypeMemo {
    // Null marks a slot not yet used; it matches no object, since the type compared with it is the
    // address of a real type_info.
    const std::type_info* type = nullptr;
    unsigned generation = 0;
    bool persistent = false;
    // Meaningful only while persistent is true; attached is then left null.
    std::ptrdiff_t offset = 0; // of the TPersistent from the TObject
    const TClassInfo* attached = nullptr;
};

// Searches the thread's four slots and, on a miss, refills them in turn, so the fifth type met
// replaces the first. The reference returned points into a slot that a later call may overwrite;
// use it before calling again.
const TypeMemo& MemoOf(const TObject& instance) {
    thread_local std::array<TypeMemo, 4> memos;
    thread_local size_t next = 0;
    auto& infos = AttachedInfos();
    const std::type_info* type = &typeid(instance);
    // Read before the table is searched: if a type is attached in between, the memo carries the
    // old number and is rebuilt next time. Read afterwards, the number could mark an outdated
    // answer as current.
    const unsigned generation = infos.generation.load(std::memory_order_acquire);
    for (const TypeMemo& m : memos)
        if (m.type == type && m.generation == generation) return m;
    TypeMemo& m = memos[next++ % memos.size()];
    m = TypeMemo{type, generation};
    if (auto* p = dynamic_cast<const TPersistent*>(&instance)) {
        m.persistent = true;
        // The distance depends on the dynamic type alone, so it serves other objects of that type
        // without another cast.
        m.offset = reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(&instance);
    } else {
        std::shared_lock guard(infos.lock);
        auto it = infos.byType.find(std::type_index(*type));
        m.attached = it == infos.byType.end() ? nullptr : it->second;
    }
    return m;
}

const TPersistent* AsPersistent(const TObject& instance, const TypeMemo& memo) {
    return memo.persistent
               ? reinterpret_cast<const TPersistent*>(reinterpret_cast<const char*>(&instance) + memo.offset)
               : nullptr;
}

// Classes known to component streams, by upper-case name.
struct ClassRegistry {
    std::shared_mutex lock;
    // The keys are upper-cased on insertion, removal and lookup alike; a key written any other way
    // would not be found.
    QHash<QString, const TClassInfo*> byName;
};
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

[[noreturn]] void Missing(const QString& name) {
    throw EPropertyError(QStringLiteral("Свойство %1 не найдено").arg(name));
}

} // namespace

// Names are looked up as written first: streams hold them so, and a comparison ignoring case
// costs many times more. Names that differ only in case cannot both be declared.
int TTypeInfo::EnumValue(QStringView name) const {
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i] == name) return i;
    for (int i = 0; i < Names.size(); ++i)
        if (name.compare(Names[i], Qt::CaseInsensitive) == 0) return i;
    return -1;
}

template <> const TTypeInfo& TypeInfoOf<int>() {
    static const TTypeInfo t = Simple(TTypeKind::tkInteger, "Integer");
    return t;
}
template <> const TTypeInfo& TypeInfoOf<bool>() {
    // False is at index 0 and True at 1, the same ordinals that OrdinalOf gives for booleans.
    static const TTypeInfo t =
        EnumTypeInfo(QStringLiteral("Boolean"), {QStringLiteral("False"), QStringLiteral("True")});
    return t;
}
template <> const TTypeInfo& TypeInfoOf<qint64>() {
    static const TTypeInfo t = Simple(TTypeKind::tkInt64, "Int64");
    return t;
}
template <> const TTypeInfo& TypeInfoOf<double>() {
    static const TTypeInfo t = Simple(TTypeKind::tkFloat, "Double", TFloatType::ftDouble);
    return t;
}
template <> const TTypeInfo& TypeInfoOf<float>() {
    static const TTypeInfo t = Simple(TTypeKind::tkFloat, "Single", TFloatType::ftSingle);
    return t;
}
template <> const TTypeInfo& TypeInfoOf<QString>() {
    static const TTypeInfo t = Simple(TTypeKind::tkLString, "String");
    return t;
}
template <> const TTypeInfo& TypeInfoOf<QChar>() {
    static const TTypeInfo t = Simple(TTypeKind::tkChar, "Char");
    return t;
}
template <> const TTypeInfo& TypeInfoOf<Variant>() {
    static const TTypeInfo t = Simple(TTypeKind::tkVariant, "Variant");
    return t;
}

// Differs from the information for double in its name only, so the storing rules below treat both
// alike.
const TTypeInfo& DateTimeTypeInfo() {
    static const TTypeInfo t = Simple(TTypeKind::tkFloat, "TDateTime", TFloatType::ftDouble);
    return t;
}
const TTypeInfo& CurrencyTypeInfo() {
    static const TTypeInfo t = Simple(TTypeKind::tkFloat, "Currency", TFloatType::ftCurr);
    return t;
}
const TTypeInfo& WideStringTypeInfo() {
    static const TTypeInfo t = Simple(TTypeKind::tkWString, "WideString");
    return t;
}
const TTypeInfo& MethodTypeInfo() {
    static const TTypeInfo t = Simple(TTypeKind::tkMethod, "TMethod");
    return t;
}
// Keeps one description for each class, and one named TObject for a null class. Entries are not
// removed, so the reference stays valid after the lock is released.
const TTypeInfo& ObjectTypeInfo(const TClassInfo* classType) {
    static std::mutex lock;
    static std::unordered_map<const TClassInfo*, std::unique_ptr<TTypeInfo>> types;
    std::lock_guard guard(lock);
    auto& t = types[classType];
    if (!t) {
        t = std::make_unique<TTypeInfo>(Simple(TTypeKind::tkClass, "TObject"));
        if (classType) t->Name = classType->Name();
        t->ClassType = classType;
    }
    return *t;
}

TTypeInfo EnumTypeInfo(const QString& name, const QStringList& names) {
    TTypeInfo t;
    t.Kind = TTypeKind::tkEnumeration;
    t.Name = name;
    t.Names = names;
    return t;
}

TTypeInfo SetTypeInfo(const QString& name, const QStringList& memberNames) {
    TTypeInfo t;
    t.Kind = TTypeKind::tkSet;
    t.Name = name;
    t.Names = memberNames;
    return t;
}

TClassInfo::TClassInfo(QString name, const TClassInfo* parent, TClassFactory factory,
                       std::vector<TPropInfo> own)
    : m_name(std::move(name)), m_parent(parent), m_factory(std::move(factory)), m_own(std::move(own)) {
    // The parent's list is copied as it stands, so the parent must be fully built by now.
    if (m_parent) m_all = m_parent->Properties();
    for (const TPropInfo& p : m_own) {
        auto same = std::find_if(m_all.begin(), m_all.end(), [&](const TPropInfo* q) {
            return q->Name.compare(p.Name, Qt::CaseInsensitive) == 0;
        });
        // A redeclared property takes the place of the inherited one, which keeps the order: a
        // parent with A and B and a class with b and C give A, b, C. The pointers lead into m_own,
        // which must not be resized afterwards.
        if (same != m_all.end())
            *same = &p;
        else
            m_all.push_back(&p);
    }
}

// Classes are compared by the address of their information, and a class counts as inheriting from
// itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const noexcept {
    for (const TClassInfo* c = this; c; c = c->m_parent)
        if (c == &other) return true;
    return false;
}

std::unique_ptr<TObject> TClassInfo::Create() const {
    // An empty factory is what marks a class as abstract.
    if (!m_factory)
        throw EConvertError(QStringLiteral("Cannot create an instance of abstract class %1").arg(m_name));
    return std::unique_ptr<TObject>(m_factory());
}

// The exact pass comes first for speed; the second catches names written in another case. Null
// means that neither matched.
const TPropInfo* TClassInfo::FindProperty(QStringView name) const {
    for (const TPropInfo* p : m_all)
        if (p->Name == name) return p;
    for (const TPropInfo* p : m_all)
        if (name.compare(p->Name, Qt::CaseInsensitive) == 0) return p;
    return nullptr;
}

const TClassInfo* ClassInfoOf(const TObject& instance) {
    const TypeMemo& memo = MemoOf(instance);
    if (const TPersistent* p = AsPersistent(instance, memo)) return &p->ClassType();
    return memo.attached;
}

const TPersistent* PersistentOf(const TObject& instance) {
    return AsPersistent(instance, MemoOf(instance));
}

// Replaces an earlier attachment to the same type. For a type derived from TPersistent the entry
// has no effect, because MemoOf looks in the table only when the cast fails.
void RegisterTypeClassInfo(std::type_index type, const TClassInfo& info) {
    auto& infos = AttachedInfos();
    std::unique_lock guard(infos.lock);
    infos.byType[type] = &info;
    // Makes the memos of all threads stale at once: each compares this number on its next call and
    // searches again.
    infos.generation.fetch_add(1, std::memory_order_release);
}

void RegisterClass(const TClassInfo& info) {
    auto& r = Registry();
    std::unique_lock guard(r.lock);
    // A later class with the same name, ignoring case, takes over the entry.
    r.byName.insert(info.Name().toUpper(), &info);
}

void RegisterClasses(std::initializer_list<const TClassInfo*> infos) {
    for (const TClassInfo* info : infos)
        RegisterClass(*info);
}

void UnRegisterClass(const TClassInfo& info) {
    auto& r = Registry();
    std::unique_lock guard(r.lock);
    auto it = r.byName.find(info.Name().toUpper());
    // The entry goes only if it still points to this class, so removing one that was replaced
    // leaves its successor registered.
    if (it != r.byName.end() && it.value() == &info) r.byName.erase(it);
}

const TClassInfo* GetClass(const QString& name) {
    auto& r = Registry();
    std::shared_lock guard(r.lock);
    return r.byName.value(name.toUpper(), nullptr);
}

const TClassInfo& FindClass(const QString& name) {
    if (const TClassInfo* info = GetClass(name)) return *info;
    throw EClassNotFound(QStringLiteral("Класс %1 не найден").arg(name));
}

// Null covers two cases: the object has no class information, or its class has no such property.
// The overloads that take a name turn both into EPropertyError.
const TPropInfo* GetPropInfo(const TObject& instance, const QString& name) {
    const TClassInfo* info = ClassInfoOf(instance);
    return info ? info->FindProperty(name) : nullptr;
}

Variant GetPropValue(const TObject& instance, const QString& name) {
    const TPropInfo* p = GetPropInfo(instance, name);
    if (!p) Missing(name);
    return GetPropValue(instance, *p);
}

void SetPropValue(TObject& instance, const QString& name, const Variant& value) {
    const TPropInfo* p = GetPropInfo(instance, name);
    if (!p) Missing(name);
    SetPropValue(instance, *p, value);
}

Variant GetPropValue(const TObject& instance, const TPropInfo& prop) {
    if (!prop.Get) throw EPropertyError(QStringLiteral("Свойство %1 не читается").arg(prop.Name));
    return prop.Get(instance);
}

void SetPropValue(TObject& instance, const TPropInfo& prop, const Variant& value) {
    if (!prop.Set) throw EPropertyError(QStringLiteral("Свойство %1 только для чтения").arg(prop.Name));
    prop.Set(instance, value);
}

// Brings a value to the number that defaults are compared with: true gives 1, a string the code of
// its first character ("A" gives 65), and an empty string 0.
qint64 OrdinalOf(const Variant& v) {
    if (v.VarType() == varBoolean) return v.ToBool() ? 1 : 0;
    if (v.IsString()) return v.ToString().isEmpty() ? 0 : v.ToString().at(0).unicode();
    return v.ToInt64();
}

qint64 GetOrdProp(const TObject& instance, const TPropInfo& prop) {
    return OrdinalOf(GetPropValue(instance, prop));
}

TObject* GetObjectProp(const TObject& instance, const TPropInfo& prop) {
    // Null stands for a property of another kind or without a getter as well as for an empty
    // reference.
    if (prop.Kind() != TTypeKind::tkClass || !prop.Get) return nullptr;
    return prop.Get(instance).ToObject();
}

bool IsStoredProp(const TObject& instance, const TPropInfo& prop) {
    // The property's own stored test comes first: when it says no, the value is not looked at.
    if (!prop.IsStored(instance)) return false;
    switch (prop.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
        // Without a default an ordinal property is stored whatever its value, so the getter is not
        // called.
        return !prop.Default || IsStoredValue(prop, GetPropValue(instance, prop));
    case TTypeKind::tkInt64:
    case TTypeKind::tkFloat:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkVariant:
        return IsStoredValue(prop, prop.Get(instance));
    case TTypeKind::tkClass:
        return GetObjectProp(instance, prop) != nullptr;
    default:
        // Method properties end here, so they are reported as not stored.
        return false;
    }
}

bool IsStoredValue(const TPropInfo& prop, const Variant& value) {
    switch (prop.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
        return !prop.Default || OrdinalOf(value) != *prop.Default;
    case TTypeKind::tkInt64:
        // Unlike the ordinals above, a missing default counts as 0 here and for floats: 0 is not
        // stored, 5 is.
        return value.ToInt64() != prop.Default.value_or(0);
    case TTypeKind::tkFloat:
        return value.ToDouble() != double(prop.Default.value_or(0));
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        return !value.ToString().isEmpty();
    case TTypeKind::tkVariant:
        return !value.IsEmpty();
    case TTypeKind::tkClass:
        return value.ToObject() != nullptr;
    default:
        return false;
    }
}

// Walks the destination's properties in table order, inherited ones first, and copies those that
// the source has under the same name and of the same kind. The skip test receives the
// destination's property. If either object has no class information, nothing is copied.
void AssignProperties(const TObject& source, TObject& dest,
                      const std::function<bool(const TPropInfo&)>& skip) {
    const TClassInfo* from = ClassInfoOf(source);
    const TClassInfo* to = ClassInfoOf(dest);
    if (!from || !to) return;
    for (const TPropInfo* d : to->Properties()) {
        const TPropInfo* s = from->FindProperty(d->Name);
        if (!s || s->Kind() != d->Kind() || (skip && skip(*d))) continue;
        // Methods have their own getter and setter pair and do not pass through a Variant.
        if (d->Kind() == TTypeKind::tkMethod) {
            if (s->GetMethod && d->SetMethod) d->SetMethod(dest, s->GetMethod(source));
            continue;
        }
        // An object property without a setter cannot be given another object, so the contents of
        // the source's object are assigned into the one the destination already holds. If either
        // is null or not persistent, it is passed over.
        if (d->Kind() == TTypeKind::tkClass && !d->Set) {
            auto* src = dynamic_cast<TPersistent*>(GetObjectProp(source, *s));
            auto* dst = dynamic_cast<TPersistent*>(GetObjectProp(dest, *d));
            if (src && dst) dst->Assign(*src);
            continue;
        }
        // Object properties with a setter also come here, and the setter receives the source's
        // object itself.
        if (d->Set && s->Get) d->Set(dest, s->Get(source));
    }
}
