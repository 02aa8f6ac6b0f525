/*
 * Keeps an ordered list of interface references that several threads may use, holding one mutex
 * for the length of each operation. Indexes are checked under that same lock, so the size cannot
 * change between check and access. Lock and Unlock expose the mutex for sequences of calls that
 * must see one state. Removals move references out of the vector first, so that objects die after
 * the mutex is free.
 */
#include "corelib/InterfaceList.h"

#include <variant/SysUtils.h>

#include <QMutexLocker>
#include <algorithm>

namespace {

IInterface* Identity(const IInterfacePtr& item) {
    // Every interface derives virtually from IInterface, so all references to one object meet
    // in the same IInterface address.
    return item.get();
}

} // namespace

// Takes no lock itself: callers must already hold m_lock, or the size could change after the
// check.
void TInterfaceList::CheckIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
}

IInterfacePtr TInterfaceList::Get(int index) const {
    QMutexLocker lock(&m_lock);
    CheckIndex(index);
    return m_items[index];
}

int TInterfaceList::GetCapacity() const {
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_items.capacity());
}

int TInterfaceList::GetCount() const {
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_items.size());
}

void TInterfaceList::Put(int index, const IInterfacePtr& item) {
    QMutexLocker lock(&m_lock);
    CheckIndex(index);
    m_items[index] = item;
}

void TInterfaceList::SetCapacity(int capacity) {
    QMutexLocker lock(&m_lock);
    // Also rejects negative values, as the size is at least 0. A smaller capacity that still fits
    // the items passes, but reserve never shrinks.
    if (capacity < static_cast<int>(m_items.size()))
        throw EListError(Format(QStringLiteral("List capacity out of bounds (%d)"), {capacity}));
    m_items.reserve(capacity);
}

void TInterfaceList::SetCount(int count) {
    QMutexLocker lock(&m_lock);
    if (count < 0) throw EListError(Format(QStringLiteral("List count out of bounds (%d)"), {count}));
    // Growing appends default-constructed entries; shrinking drops entries from the end.
    m_items.resize(count);
}

void TInterfaceList::Clear() {
    std::vector<IInterfacePtr> dropped;
    {
        QMutexLocker lock(&m_lock);
        dropped.swap(m_items);
    }
    // The references are released outside the lock: a destructor may reach the list again.
}

void TInterfaceList::Delete(int index) {
    IInterfacePtr dropped; // released after the lock
    QMutexLocker lock(&m_lock);
    CheckIndex(index);
    dropped = std::move(m_items[index]);
    m_items.erase(m_items.begin() + index);
}

void TInterfaceList::Exchange(int index1, int index2) {
    QMutexLocker lock(&m_lock);
    CheckIndex(index1);
    // Both indexes are checked before the swap, so a bad one leaves the list unchanged.
    CheckIndex(index2);
    std::swap(m_items[index1], m_items[index2]);
}

IInterfacePtr TInterfaceList::First() const {
    return Get(0);
}

// Gives the first match, or -1 if there is none.
int TInterfaceList::IndexOf(const IInterfacePtr& item) const {
    QMutexLocker lock(&m_lock);
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const IInterfacePtr& entry) {
        return Identity(entry) == Identity(item);
    });
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

int TInterfaceList::Add(const IInterfacePtr& item) {
    QMutexLocker lock(&m_lock);
    m_items.push_back(item);
    return static_cast<int>(m_items.size()) - 1;
}

void TInterfaceList::Insert(int index, const IInterfacePtr& item) {
    QMutexLocker lock(&m_lock);
    // An index equal to the size is valid and appends: with 3 items, 3 works and 4 throws.
    if (index < 0 || index > static_cast<int>(m_items.size()))
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
    m_items.insert(m_items.begin() + index, item);
}

IInterfacePtr TInterfaceList::Last() const {
    QMutexLocker lock(&m_lock);
    // An empty list gives index -1 here, so it throws before back() is reached.
    CheckIndex(static_cast<int>(m_items.size()) - 1);
    return m_items.back();
}

int TInterfaceList::Remove(const IInterfacePtr& item) {
    // Declared before the locker, so it is destroyed after the mutex is released.
    IInterfacePtr dropped;
    QMutexLocker lock(&m_lock);
    // IndexOf locks m_lock again on this thread, so the mutex must be recursive.
    const int index = IndexOf(item);
    if (index >= 0) {
        dropped = std::move(m_items[index]);
        m_items.erase(m_items.begin() + index);
    }
    return index;
}

// Each call needs a matching Unlock from the same thread.
void TInterfaceList::Lock() {
    m_lock.lock();
}

void TInterfaceList::Unlock() {
    m_lock.unlock();
}

// The copy holds its own references, so callers can iterate without the lock while the list
// changes.
std::vector<IInterfacePtr> TInterfaceList::Snapshot() const {
    QMutexLocker lock(&m_lock);
    return m_items;
}
