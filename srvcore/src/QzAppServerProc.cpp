/*
 * Keeps a collection of server procedures and runs them through event handlers. A caller finds an
 * item by name, tag or GUID, and the item's Execute surrounds its own OnExecute handler with the
 * Before and After events of the data module that owns the collection. Items reach that owner
 * through the collection at the moment of use, so an item without a module still runs, just
 * without the module's events. The owner's state also governs identity: while loading it lets a
 * stored GUID in, and while designing it has a new item given a fresh GUID and a free name.
 */
#include "srvcore/QzAppServerProc.h"

#include "srvcore/QzDataModules.h"

#include <corelib/GuidForms.h>

namespace {

// A missing collection, a missing owner and an owner that is not a component all give null, so
// callers test one pointer.
TComponent* OwningComponent(const TCollection* collection) {
    return collection ? dynamic_cast<TComponent*>(collection->GetOwner()) : nullptr;
}

} // namespace

const TClassInfo& TQzAppServerProcedureItem::StaticClass() {
    using T = TQzAppServerProcedureItem;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzAppServerProcedureItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property(QStringLiteral("GUID"), TypeInfoOf<QString>(), &T::GUID, &T::SetGUID)
            .Property(QStringLiteral("Tag"), TypeInfoOf<int>(), &T::Tag, &T::SetTag)
            .Default(0)
            .Property(QStringLiteral("ProcName"), TypeInfoOf<QString>(), &T::ProcName, &T::SetProcName)
            .Property(QStringLiteral("Hint"), TypeInfoOf<QString>(), &T::Hint, &T::SetHint)
            .Property(QStringLiteral("Enabled"), TypeInfoOf<bool>(), &T::Enabled, &T::SetEnabled)
            .Default(1)
            .Event(QStringLiteral("OnExecute"), &T::OnExecute)
            .Build();
    return info;
}

void TQzAppServerProcedureItem::GenGUID() {
    m_guid = CreateGUIDStr();
}

// Takes effect while the owning component is loading; at other times the new value is silently
// ignored.
void TQzAppServerProcedureItem::SetGUID(const QString& guid) {
    const TComponent* module = OwningComponent(Collection());
    if (module && module->IsLoading()) m_guid = guid;
}

QString TQzAppServerProcedureItem::GetDisplayName() const {
    return m_procName.isEmpty() ? TCollectionItem::GetDisplayName() : m_procName;
}

void TQzAppServerProcedureItem::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TQzAppServerProcedureItem*>(&source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Fields are copied directly because SetGUID would drop the GUID outside loading.
    m_guid = other->m_guid;
    m_tag = other->m_tag;
    m_procName = other->m_procName;
    m_hint = other->m_hint;
    m_enabled = other->m_enabled;
    OnExecute = other->OnExecute;
}

bool TQzAppServerProcedureItem::Execute(TParams& params, Variant& ownerData) {
    if (!m_enabled) return false;
    bool result = true;
    bool canExecute = true;
    auto* module = dynamic_cast<TQzDataModule*>(OwningComponent(Collection()));
    if (module && module->BeforeExecProc) {
        module->BeforeExecProc(m_procName, params, canExecute, result, ownerData);
        if (!canExecute) return result;
    }
    // Without OnExecute the After event is skipped too, and the result stays as BeforeExecProc
    // left it, or true.
    if (!OnExecute) return result;
    OnExecute(*this, params, result, ownerData);
    if (module && module->AfterExecProc) module->AfterExecProc(m_procName, params);
    return result;
}

const TClassInfo& TQzAppServerProcedures::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppServerProcedures>(QStringLiteral("TQzAppServerProcedures"),
                                              &TOwnedCollection::StaticClass())
            .Build();
    return info;
}

TQzAppServerProcedures::TQzAppServerProcedures(TPersistent* owner)
    : TOwnedCollection(owner, TQzAppServerProcedureItem::StaticClass()) {}

TQzAppServerProcedureItem* TQzAppServerProcedures::ItemByProcName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ProcName().compare(name, Qt::CaseInsensitive) == 0) return GetItem(i);
    return nullptr;
}

TQzAppServerProcedureItem* TQzAppServerProcedures::ItemByTag(int tag) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Tag() == tag) return GetItem(i);
    return nullptr;
}

// GUIDs are compared as text, so letter case and braces count.
TQzAppServerProcedureItem* TQzAppServerProcedures::ItemByGUID(const QString& guid) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->GUID() == guid) return GetItem(i);
    return nullptr;
}

void TQzAppServerProcedures::Notify(TCollectionItem* item, TCollectionNotification action) {
    TOwnedCollection::Notify(item, action);
    const TComponent* module = dynamic_cast<TComponent*>(GetOwner());
    if (action != TCollectionNotification::cnAdded || !module || !module->IsDesigning()) return;
    auto* proc = static_cast<TQzAppServerProcedureItem*>(item);
    proc->GenGUID();
    // With a count of 3 the first name tried is ServerProc2, then ServerProc3 if that is taken,
    // and so on upwards.
    for (int n = Count() - 1;; ++n) {
        const QString name = QStringLiteral("ServerProc%1").arg(n);
        if (!IsProcExists(name)) {
            proc->m_procName = name;
            break;
        }
    }
}
