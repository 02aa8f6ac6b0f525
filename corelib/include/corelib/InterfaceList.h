#pragma once
// The platform's list of interfaces: an ordered list of interface references behind one lock.
// Every operation takes the lock itself; a caller that walks the list takes it around the walk
// with Lock and Unlock (the lock is re-entrant). The lists that the base library keeps
// (dictionaries, listeners, add-document menu items) derive from TInterfaceList.
//
// Entries are compared by object identity: two references to different interfaces of one object
// are the same entry.

#include "corelib/Persistent.h" // EListError

#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/TObject.h>

#include <QRecursiveMutex>
#include <memory>
#include <vector>

using IInterfacePtr = std::shared_ptr<IInterface>;

class IInterfaceList : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{D02339E6-75EF-4794-8D24-631C12729C7F}");

    virtual IInterfacePtr Get(int index) const = 0;
    virtual int GetCapacity() const = 0;
    virtual int GetCount() const = 0;
    virtual void Put(int index, const IInterfacePtr& item) = 0;
    virtual void SetCapacity(int capacity) = 0;
    // A larger count appends empty entries, a smaller one drops entries from the end.
    virtual void SetCount(int count) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Exchange(int index1, int index2) = 0;
    virtual IInterfacePtr First() const = 0;
    // -1 when the item is not listed.
    virtual int IndexOf(const IInterfacePtr& item) const = 0;
    // Appends the item (also when it is listed already) and answers its index.
    virtual int Add(const IInterfacePtr& item) = 0;
    virtual void Insert(int index, const IInterfacePtr& item) = 0;
    virtual IInterfacePtr Last() const = 0;
    // Removes the first entry of the item and answers the index it had, -1 when not listed.
    virtual int Remove(const IInterfacePtr& item) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class TInterfaceList : public TObject, public virtual IInterfaceList {
public:
    TInterfaceList() = default;
    TInterfaceList(const TInterfaceList&) = delete;
    TInterfaceList& operator=(const TInterfaceList&) = delete;

    IInterfacePtr Get(int index) const override;
    int GetCapacity() const override;
    int GetCount() const override;
    void Put(int index, const IInterfacePtr& item) override;
    void SetCapacity(int capacity) override;
    void SetCount(int count) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    IInterfacePtr First() const override;
    int IndexOf(const IInterfacePtr& item) const override;
    int Add(const IInterfacePtr& item) override;
    void Insert(int index, const IInterfacePtr& item) override;
    IInterfacePtr Last() const override;
    int Remove(const IInterfacePtr& item) override;
    void Lock() override;
    void Unlock() override;

    // A copy of the entries, taken under the lock: callers walk it without holding the lock, so a
    // listener may add or remove entries during the walk.
    std::vector<IInterfacePtr> Snapshot() const;

private:
    void CheckIndex(int index) const;

    mutable QRecursiveMutex m_lock;
    std::vector<IInterfacePtr> m_items;
};

// Holds the lock of a list for its own lifetime.
class TInterfaceListLocker {
public:
    explicit TInterfaceListLocker(IInterfaceList& list) : m_list(list) { m_list.Lock(); }
    ~TInterfaceListLocker() { m_list.Unlock(); }
    TInterfaceListLocker(const TInterfaceListLocker&) = delete;
    TInterfaceListLocker& operator=(const TInterfaceListLocker&) = delete;

private:
    IInterfaceList& m_list;
};

// Interface I of the object behind `item`, or nullptr when it has none.
template <class I> std::shared_ptr<I> Supports(const std::shared_ptr<IInterface>& item) {
    return std::dynamic_pointer_cast<I>(item);
}
