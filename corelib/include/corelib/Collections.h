#pragma once
// Collections: ordered lists of items of one class (or its descendants) that stream as one
// property value (Filer.h) and copy item by item.
//
// A collection owns its items: Delete and the collection's destructor free them, and an item
// freed directly leaves its collection first. Items are made from the collection's item class
// (a creatable class information, PropertyTable.h).

#include "corelib/Persistent.h"

#include <QString>
#include <vector>

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
    VORNA_PERSISTENT(TCollectionItem)

    TCollectionItem() = default;
    ~TCollectionItem() override;

    TCollection* Collection() const noexcept { return m_collection; }
    // Moves the item to the end of another collection; nullptr takes it out (the caller then owns it).
    void SetCollection(TCollection* collection);
    // A number unique within the collection, given when the item joins it.
    int ID() const noexcept { return m_id; }
    int Index() const; // -1 outside a collection
    void SetIndex(int index);
    // The item's name in lists and editors; the class name unless a descendant knows better.
    virtual QString GetDisplayName() const { return ClassName(); }
    QString DisplayName() const { return GetDisplayName(); }

    TPersistent* GetOwner() const override;
    QString GetNamePath() const override;

protected:
    // Tells the collection that this item (false) or all items (true) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* m_collection = nullptr;
    int m_id = 0;
};

class TCollection : public TPersistent {
    VORNA_PERSISTENT(TCollection)

    // `itemClass` must be creatable and descend from TCollectionItem (EConvertError otherwise).
    explicit TCollection(const TClassInfo& itemClass);
    ~TCollection() override;

    const TClassInfo& ItemClass() const noexcept { return *m_itemClass; }
    int Count() const noexcept { return int(m_items.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TCollectionItem* Items(int index) const;
    // Assigns `value` to the item at `index`.
    void SetItem(int index, const TCollectionItem& value);
    template <class T> T* ItemAs(int index) const { return static_cast<T*>(Items(index)); }

    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;

    // Changes between BeginUpdate and the last EndUpdate are announced once, at the end.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    int UpdateCount() const noexcept { return m_updateCount; }

    // From another collection: its items copied one by one into new items of this item class.
    void Assign(const TPersistent& source) override;
    QString GetNamePath() const override;

protected:
    // Called after a change of `item` (nullptr: of the whole collection), outside updates.
    virtual void Update(TCollectionItem* item);
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item, int index);
    void RemoveItem(TCollectionItem* item);

    const TClassInfo* m_itemClass;
    std::vector<TCollectionItem*> m_items;
    int m_nextID = 0;
    int m_updateCount = 0;
};

// A collection that belongs to a persistent object (GetOwner answers it).
class TOwnedCollection : public TCollection {
    VORNA_PERSISTENT(TOwnedCollection)

    TOwnedCollection(TPersistent* owner, const TClassInfo& itemClass)
        : TCollection(itemClass), m_owner(owner) {}
    TPersistent* GetOwner() const override { return m_owner; }

private:
    TPersistent* m_owner;
};
