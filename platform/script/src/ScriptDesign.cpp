// The design-time registrations: kept with the names of the registry, owned by the package whose
// code made them and withdrawn with it.

#include "RegistryState.h"
#include "script/ScriptDesign.h"

#include <algorithm>
#include <limits>

using namespace script;

namespace {

// Takes registrations of component classes and editors from package code, answers the form
// designer's look-ups of them, and reads or changes registered properties and events of live
// objects. Registrations are appended to one list under the write lock; look-ups scan it under a
// shared lock, and where one entry must be chosen the later wins among equals. Factories, getters
// and setters run in two stages: Enter picks the entry and counts the call under the lock, then
// the callback runs with the lock released. Registering works only from inside a counted package
// call, because the owner is read from this thread's call stack.
RegistryState& State() {
    return ScriptRegistry().Internal();
}

// The package whose code runs on this thread now. Called with the lock held.
std::shared_ptr<PackageState> CallingPackage(const RegistryState& r) {
    // Innermost call first, so a package called by another one owns what it registers itself. The
    // pointers are only compared with the registered packages, so a withdrawn package still on the
    // stack is passed over.
    for (auto it = tCalls.rbegin(); it != tCalls.rend(); ++it)
        for (const auto& p : r.packages)
            if (p.get() == *it) return p;
    Fail(QStringLiteral("Регистрация для дизайнера форм выполняется вне пакета скриптов"));
}

// Takes the write lock itself, so it must not be called with the registry's lock held. The
// generation stays as it is: it guards cached names and classes, and this list feeds neither.
void Add(DesignEntry&& entry) {
    auto& r = State();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    entry.package = CallingPackage(r);
    r.design.push_back(std::make_shared<const DesignEntry>(std::move(entry)));
}

// Each class is added under a lock of its own: a blank name in third place raises when the first
// two are already registered.
void AddClasses(DesignKind kind, const QString& page, const std::vector<TDesignClass>& classes) {
    for (const TDesignClass& cls : classes) {
        if (cls.name.trimmed().isEmpty()) Fail(QStringLiteral("Пустое имя класса при регистрации для дизайнера"));
        DesignEntry e;
        e.kind = kind;
        e.page = page.trimmed();
        // A private copy, so trimming the name leaves the caller's description as it was.
        auto copy = std::make_shared<TDesignClass>(cls);
        copy->name = cls.name.trimmed();
        e.cls = std::move(copy);
        Add(std::move(e));
    }
}

// How far `ancestor` stands above `cls` along the chain of registered classes (0: the class
// itself); -1 when it is not an ancestor. Called with the lock held.
int Distance(const RegistryState& r, const QString& cls, const QString& ancestor) {
    QString key = cls;
    for (int distance = 0; distance < 64 && !key.isEmpty(); ++distance) {
        // Compared before the class is looked up, so a name matches itself even when unregistered.
        // With C derived from B and B from A, the distance from C to A is 2.
        if (SameName(key, ancestor)) return distance;
        const auto entry = Top(r.globals, key);
        if (!entry || entry->kind != GlobalKind::Class) break;
        key = entry->parentKey;
    }
    return -1;
}

// The factory of the chosen entry, called while its package counts the call.
template <class Pick, class Call> auto Make(Pick pick, Call call) -> decltype(call(std::declval<const DesignEntry&>())) {
    auto& r = State();
    // The pick runs under the shared lock and must not register anything. The factory below runs
    // without the lock but still counted, so withdrawing the package waits for it, and anything it
    // registers belongs to that package.
    auto held = r.Enter<DesignEntry>(pick);
    if (!held) return nullptr;
    return call(*held);
}

} // namespace

void RegisterComponents(const QString& page, const std::vector<TDesignClass>& classes) {
    if (page.trimmed().isEmpty()) Fail(QStringLiteral("Не указана страница палитры компонентов"));
    AddClasses(DesignKind::Component, page, classes);
}

// These get no page: FindDesignClass finds them, but DesignPalette leaves them out.
void RegisterClasses(const std::vector<TDesignClass>& classes) {
    AddClasses(DesignKind::StreamedClass, QString(), classes);
}

// An empty owner class or property name matches any; only the property type and the factory are
// required.
void RegisterPropertyEditor(const QString& propertyType, const QString& ownerClass, const QString& propertyName,
                            TPropertyEditorFactory factory) {
    if (propertyType.trimmed().isEmpty() || !factory)
        Fail(QStringLiteral("Редактор свойства регистрируется без типа свойства или без редактора"));
    DesignEntry e;
    e.kind = DesignKind::PropertyEditor;
    e.propertyType = propertyType.trimmed();
    e.ownerClass = ownerClass.trimmed();
    e.propertyName = propertyName.trimmed();
    e.propertyEditor = std::move(factory);
    Add(std::move(e));
}

void RegisterComponentEditor(const QString& componentClass, TComponentEditorFactory factory) {
    // Unlike a property editor, this needs a class: Distance never matches an empty ancestor, so
    // such an entry could not be chosen.
    if (componentClass.trimmed().isEmpty() || !factory)
        Fail(QStringLiteral("Редактор компонента регистрируется без класса или без редактора"));
    DesignEntry e;
    e.kind = DesignKind::ComponentEditor;
    e.ownerClass = componentClass.trimmed();
    e.componentEditor = std::move(factory);
    Add(std::move(e));
}

// Pages and their classes come in order of first registration. Names differing only in letter case
// are merged, and the first spelling stays.
std::vector<TPalettePage> DesignPalette() {
    auto& r = State();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    std::vector<TPalettePage> pages;
    for (const auto& e : r.design) {
        if (e->kind != DesignKind::Component) continue;
        auto page = std::find_if(pages.begin(), pages.end(),
                                 [&](const TPalettePage& p) { return SameName(p.page, e->page); });
        if (page == pages.end()) page = pages.insert(pages.end(), TPalettePage{e->page, {}});
        if (!page->classes.contains(e->cls->name, Qt::CaseInsensitive)) page->classes << e->cls->name;
    }
    return pages;
}

std::shared_ptr<const TDesignClass> FindDesignClass(const QString& name) {
    auto& r = State();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    // Newest first, over components and streamed classes alike; once the newer package is
    // withdrawn, an older class of the same name is found again. Editor entries have no class and
    // are skipped.
    for (auto it = r.design.rbegin(); it != r.design.rend(); ++it)
        if ((*it)->cls && SameName((*it)->cls->name, name.trimmed())) return (*it)->cls;
    return nullptr;
}

std::unique_ptr<IScriptPropertyEditor> FindPropertyEditor(const QString& propertyType,
                                                          const QString& componentClass,
                                                          const QString& propertyName) {
    return Make([&]() -> std::shared_ptr<const DesignEntry> {
        const auto& r = State();
        std::shared_ptr<const DesignEntry> best;
        int bestScore = std::numeric_limits<int>::min();
        for (const auto& e : r.design) {
            if (e->kind != DesignKind::PropertyEditor || !SameName(e->propertyType, propertyType)) continue;
            if (!e->propertyName.isEmpty() && !SameName(e->propertyName, propertyName)) continue;
            // One more than the largest distance Distance can return (63), so an entry for any
            // class loses to one whose owner matches.
            int distance = 64; // any class
            if (!e->ownerClass.isEmpty()) {
                distance = Distance(r, componentClass, e->ownerClass);
                if (distance < 0) continue;
            }
            // A named property first, then the nearer owner; among equals the later (>=) wins.
            const int score = (e->propertyName.isEmpty() ? 0 : 1000) - distance;
            // A named property for any class scores 1000 - 64 = 936, an unnamed one on the class
            // itself 0, and an unnamed one for any class -64, so a name outweighs any distance.
            if (score >= bestScore) {
                best = e;
                bestScore = score;
            }
        }
        return best;
    }, [](const DesignEntry& e) { return e.propertyEditor(); });
}

std::unique_ptr<IScriptComponentEditor> FindComponentEditor(const QString& componentClass) {
    return Make([&]() -> std::shared_ptr<const DesignEntry> {
        const auto& r = State();
        std::shared_ptr<const DesignEntry> best;
        int bestDistance = std::numeric_limits<int>::max();
        for (const auto& e : r.design) {
            if (e->kind != DesignKind::ComponentEditor) continue;
            const int distance = Distance(r, componentClass, e->ownerClass);
            // With <= the later of two editors at the same distance replaces the earlier one.
            if (distance >= 0 && distance <= bestDistance) {
                best = e;
                bestDistance = distance;
            }
        }
        return best;
    }, [](const DesignEntry& e) { return e.componentEditor(); });
}

// ---- members -------------------------------------------------------------------------------------

namespace {

// Called with the lock held, as the pick of Enter. It raises instead of returning null, before any
// call is counted, so callers use the held entry without testing it.
std::shared_ptr<const MemberEntry> MemberOf(RegistryState& r, const TObject& object, const QString& name) {
    const QString cls = r.ClassKeyOf(object);
    auto m = cls.isEmpty() ? nullptr : r.FindMember(cls, name);
    if (!m || (m->kind != MemberKind::Property && m->kind != MemberKind::Event))
        Fail(QStringLiteral("У объекта %1 нет свойства %2").arg(cls.isEmpty() ? object.ClassName() : cls, name));
    return m;
}

} // namespace

// Empty when no registered class fits the object.
QString DesignClassOf(const TObject& object) {
    auto& r = State();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    return r.ClassName(r.ClassKeyOf(object));
}

std::vector<TDesignMember> DesignMembers(const QString& className) {
    auto& r = State();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    std::vector<TDesignMember> found;
    QString key = className;
    // Goes from the class up to its ancestors; the limit of 64 also ends a chain that loops.
    for (int depth = 0; depth < 64 && !key.isEmpty(); ++depth) {
        const auto cls = Top(r.globals, key);
        if (!cls || cls->kind != GlobalKind::Class) break;
        if (const auto table = r.members.constFind(NameKey{cls->name}); table != r.members.cend())
            for (auto it = table->cbegin(); it != table->cend(); ++it) {
                // The default member stands under the empty name as well as its own, and would
                // otherwise be met twice.
                if (it->empty() || it.key().text.isEmpty()) continue;
                const MemberEntry& m = *it->back();
                if (m.kind != MemberKind::Property && m.kind != MemberKind::Event) continue;
                // Derived classes are visited first, so a redeclared member keeps the derived
                // description.
                if (std::any_of(found.begin(), found.end(), [&](const TDesignMember& d) { return SameName(d.name, m.name); }))
                    continue;
                TDesignMember d;
                d.name = m.name;
                d.event = m.kind == MemberKind::Event;
                d.eventType = m.eventType;
                if (d.event)
                    if (const auto type = Top(r.eventTypes, m.eventType)) {
                        d.eventParamCount = int(type->params.size());
                        d.eventParams = type->params;
                    }
                // Only a property without a setter is read-only; SetDesignProperty refuses the
                // same ones.
                d.readOnly = !d.event && !m.set;
                found.push_back(std::move(d));
            }
        key = cls->parentKey;
    }
    // Hash order is arbitrary, so sorting gives the caller a stable list.
    std::sort(found.begin(), found.end(), [](const TDesignMember& a, const TDesignMember& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return found;
}

Variant GetDesignProperty(TObject& object, const QString& name) {
    auto& r = State();
    const auto held = r.Enter<MemberEntry>([&] { return MemberOf(r, object, name); });
    // An event reads as the name of the routine bound to it, not as the handler.
    if (held->kind == MemberKind::Event) return Variant(held->eventGet(object).RoutineName());
    return held->get(object, TScriptArgs());
}

void SetDesignProperty(TObject& object, const QString& name, const Variant& value) {
    auto& r = State();
    const auto held = r.Enter<MemberEntry>([&] { return MemberOf(r, object, name); });
    // Events are refused here too, with the same message; they are set through SetDesignEvent.
    if (held->kind != MemberKind::Property || !held->set)
        Fail(QStringLiteral("Свойство %1 доступно только для чтения").arg(held->name));
    held->set(object, TScriptArgs(), value);
}

void SetDesignEvent(TObject& object, const QString& name, const TScriptEvent& handler) {
    auto& r = State();
    const auto held = r.Enter<MemberEntry>([&] { return MemberOf(r, object, name); });
    if (held->kind != MemberKind::Event) Fail(QStringLiteral("%1 не событие").arg(held->name));
    held->eventSet(object, handler);
}

bool FindScriptConstant(const QString& name, Variant& value) {
    auto& r = State();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    // Only the latest registration of the name counts: a constant covered by a later variable or
    // class is not found, and the value is then left untouched.
    const auto e = Top(r.globals, name);
    if (!e || e->kind != GlobalKind::Const) return false;
    value = e->value;
    return true;
}

IScriptDesignHost::~IScriptDesignHost() = default;

// The nearest host wins, starting with the window itself; a null window gives null. The cast goes
// through the object's dynamic type, as a host need not be known to QObject.
IScriptDesignHost* DesignHostOf(QObject* window) {
    for (QObject* object = window; object; object = object->parent())
        if (auto* host = dynamic_cast<IScriptDesignHost*>(object)) return host;
    return nullptr;
}
