/*
 * Implements an ordered collection that owns its items, and the items' side of that link. The two
 * hold plain pointers to each other, joined in InsertItem and parted in RemoveItem. An item's
 * destructor calls RemoveItem, so the collection drops an item simply by deleting it. Changes are
 * reported through the virtual Update, unless m_updateCount is above zero; then EndUpdate reports
 * once when the count returns to zero.
 */
#include "corelib/Collections.h"

#include <algorithm>

namespace {

[[noreturn]] void IndexError(int index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

const TClassInfo& TCollectionItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCollectionItem>(QStringLiteral("TCollectionItem"), &TPersistent::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TCollectionItem::~TCollectionItem() {
    // Derived destructors have already run here, so Notify receives an object that is no more than
    // a TCollectionItem.
    if (m_collection) m_collection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == m_collection) return;
    // Leaving comes first, because RemoveItem clears m_collection and InsertItem sets it anew. A
    // null collection just detaches the item, and deleting it is then up to the caller.
    if (m_collection) m_collection->RemoveItem(this);
    if (collection) collection->InsertItem(this, collection->Count());
}

int TCollectionItem::Index() const {
    if (!m_collection) return -1;
    const auto& items = m_collection->m_items;
    // A linear search, so calling this for each item of a long list grows quadratically.
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
    const int current = Index();
    if (current < 0 || index == current) return;
    auto& items = m_collection->m_items;
    // An index out of range is moved to the nearest end instead of raising an error. It counts
    // positions after the removal: moving A from 0 to 2 in A, B, C gives B, C, A.
    index = std::clamp(index, 0, int(items.size()) - 1);
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const {
    return m_collection;
}

QString TCollectionItem::GetNamePath() const {
    if (!m_collection) return ClassName();
    return QStringLiteral("%1[%2]").arg(m_collection->GetNamePath()).arg(Index());
}

void TCollectionItem::Changed(bool allItems) {
    // A null argument to Update means that the whole list may have changed, an item that only this
    // one did.
    if (m_collection && m_collection->m_updateCount == 0) m_collection->Update(allItems ? nullptr : this);
}

const TClassInfo& TCollection::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCollection>(QStringLiteral("TCollection"), &TPersistent::StaticClass()).Build();
    return info;
}

TCollection::TCollection(const TClassInfo& itemClass) : m_itemClass(&itemClass) {
    if (itemClass.IsAbstract() || !itemClass.InheritsFrom(TCollectionItem::StaticClass()))
        throw EConvertError(QStringLiteral("%1 is not a collection item class").arg(itemClass.Name()));
}

TCollection::~TCollection() {
    m_updateCount = 1; // no notifications from a collection being destroyed
    // The loop ends because each deletion removes the item from m_items through its destructor.
    // Going from the back avoids shifting the others.
    while (!m_items.empty())
        delete m_items.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return m_items[size_t(index)];
}

void TCollection::SetItem(int index, const TCollectionItem& value) {
    Items(index)->Assign(value);
}

TCollectionItem* TCollection::Add() {
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int index) {
    // Unlike Items, this accepts Count() as an index, meaning the end of the list.
    if (index < 0 || index > Count()) IndexError(index);
    std::unique_ptr<TObject> object = m_itemClass->Create();
    auto* item = dynamic_cast<TCollectionItem*>(object.get());
    if (!item)
        throw EConvertError(QStringLiteral("%1 is not a collection item class").arg(m_itemClass->Name()));
    // The smart pointer frees the object if the type check throws; from here on the collection
    // owns it.
    object.release();
    InsertItem(item, index);
    return item;
}

void TCollection::Delete(int index) {
    delete Items(index);
}

void TCollection::Clear() {
    if (m_items.empty()) return;
    BeginUpdate();
    while (!m_items.empty())
        delete m_items.back();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : m_items)
        if (item->m_id == id) return item;
    return nullptr;
}

void TCollection::EndUpdate() {
    // Only the outermost call reports, and a surplus call at zero does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0) Changed();
}

void TCollection::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TCollection*>(&source);
    if (!other) return TPersistent::Assign(source);
    // Without this check Clear() would destroy the items about to be copied.
    if (other == this) return;
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* item : other->m_items)
            Add()->Assign(*item);
    } catch (...) {
        // The count must come down on failure too, or the collection would stay silent from then
        // on. Items copied before the error remain.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TCollection::GetNamePath() const {
    TPersistent* owner = GetOwner();
    return owner ? owner->GetNamePath() + QStringLiteral(".") + ClassName() : ClassName();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
    if (m_updateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item, int index) {
    m_items.insert(m_items.begin() + index, item);
    item->m_collection = this;
    // Numbers come from a rising counter and are not handed out again after a removal, so an id
    // keeps identifying its item when its index changes.
    item->m_id = m_nextID++;
    Notify(item, TCollectionNotification::cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) return;
    // The handler runs while the item is still in the list and linked, so it can still ask for its
    // index.
    Notify(item, TCollectionNotification::cnExtracting);
    m_items.erase(it);
    item->m_collection = nullptr;
    Changed();
}

const TClassInfo& TOwnedCollection::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TOwnedCollection>(QStringLiteral("TOwnedCollection"), &TCollection::StaticClass())
            .Build();
    return info;
}
