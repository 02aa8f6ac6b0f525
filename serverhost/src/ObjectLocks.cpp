/*
 * Keeps the locks in memory in two hashes: from an object's stored name to its lock, and from a
 * user to the number he holds. Both change together under one mutex, so the count matches the
 * rows; FindLocked and EraseLocked expect the caller to hold that mutex already. Listings are
 * sorted by a running number given to each lock, because a hash has no order of its own.
 */
#include "ObjectLocks.h"

#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <variant/SysUtils.h>

#include <algorithm>
#include <vector>

// Leaves lockMsg alone when the object is free: lsLock receives the caller's own message in it and
// stores that afterwards.
void TObjectLocks::FindLocked(const QString& name, QString& holder, QString& lockMsg) const {
    holder.clear();
    const auto it = m_locks.constFind(name);
    if (it == m_locks.constEnd()) return;
    holder = it->userID;
    lockMsg = it->message;
}

void TObjectLocks::FindLock(const QString& objectID, QString& holder, QString& lockMsg) const {
    std::lock_guard guard(m_lock);
    FindLocked(StoredName(objectID), holder, lockMsg);
}

void TObjectLocks::EraseLocked(QHash<QString, TLock>::iterator lock) {
    // The counter goes first, while the iterator still gives the user. Its entry is removed at
    // zero, so the hash keeps only users who hold something.
    if (const auto count = m_perUser.find(lock->userID); count != m_perUser.end() && --*count <= 0)
        m_perUser.erase(count);
    // Copied, because the erase ends the iterator and the observer still needs the name.
    const QString name = lock.key();
    m_locks.erase(lock);
    if (m_onHeldChanged) m_onHeldChanged(name, false);
}

int TObjectLocks::ReleaseSession(int session) {
    // Session 0 marks locks that belong to no session, so they must not go together as if one had
    // ended.
    if (session == 0) return 0;
    std::lock_guard guard(m_lock);
    // Names are collected first, since erasing inside the loop would invalidate its iterator.
    QStringList names;
    for (auto it = m_locks.cbegin(); it != m_locks.cend(); ++it)
        if (it->session == session) names << it.key();
    for (const QString& name : names)
        EraseLocked(m_locks.find(name));
    return int(names.size());
}

bool TObjectLocks::ReleaseHeldBy(const QString& objectID, const QString& holderID, QString& holderName) {
    std::lock_guard guard(m_lock);
    const auto it = m_locks.find(StoredName(objectID));
    if (it == m_locks.end() || it->userID.compare(holderID, Qt::CaseInsensitive) != 0) return false;
    holderName = it->userName;
    EraseLocked(it);
    return true;
}

// The callback runs under the table's mutex, which is not recursive, so it must not call back into
// this table, and a slow one holds up every other lock request. An exception from it passes to the
// caller and the guard releases the mutex.
std::optional<TObjectLocks::THolder> TObjectLocks::WriteHeld(const QString& objectID, const TGUID& userID,
                                                             int session,
                                                             const std::function<void()>& write) {
    std::lock_guard guard(m_lock);
    const auto it = m_locks.constFind(StoredName(objectID));
    if (it != m_locks.constEnd() && session != 0 && it->session == session) {
        write();
        return std::nullopt;
    }
    THolder holder;
    if (it != m_locks.constEnd()) {
        holder.userID = it->userID;
        holder.userName = it->userName;
        holder.sameUser = it->userID == GUIDToString(userID);
    }
    return holder;
}

void TObjectLocks::LockObject(const TGUID& userID, const QString& userName, QString& holder, QString& lockMsg,
                              TLockObjectState lockState, const QString& objectID, int session) {
    holder.clear();
    if (objectID.isEmpty()) return;
    const QString name = StoredName(objectID);
    const QString user = GUIDToString(userID);
    std::lock_guard guard(m_lock);
    switch (lockState) {
    case TLockObjectState::lsUnlock:
        if (const auto it = m_locks.find(name); it != m_locks.end() && it->userID == user) {
            EraseLocked(it);
            holder = user;
        } else {
            FindLocked(name, holder, lockMsg);
        }
        break;
    case TLockObjectState::lsLock: {
        FindLocked(name, holder, lockMsg);
        // A held object is not taken again, even by the same user: his own ID comes back as the
        // holder, and the lock stays with the session that took it first.
        if (!holder.isEmpty()) break;
        // A new user starts at 0 here. With a bound of 3, a user holding 2 passes and goes to 3;
        // his next request throws before either hash has changed.
        int& held = m_perUser[user];
        if (m_maxPerUser > 0 && held >= m_maxPerUser)
            throw ELockLimitError(QStringLiteral("Объект \"%1\" не заблокирован: пользователь \"%2\" уже держит "
                                                 "наибольшее число блокировок (%3). Снимите ненужные блокировки")
                                      .arg(name, userName)
                                      .arg(m_maxPerUser));
        ++held;
        if (lockMsg.isEmpty()) lockMsg = objectID;
        // The stored copies are cut to the widths that Data declares for its fields; lockMsg
        // itself goes back to the caller uncut.
        m_locks.insert(name, TLock{Now(), user, userName.left(UserNameLength), lockMsg.left(MessageLength),
                                   m_nextOrder++, session});
        if (m_onHeldChanged) m_onHeldChanged(name, true);
        break;
    }
    case TLockObjectState::lsCheck:
        FindLocked(name, holder, lockMsg);
        break;
    }
}

Variant TObjectLocks::Data() const {
    TClientDataSet table;
    TFieldDefs& defs = table.FieldDefs();
    defs.Add(QStringLiteral("UpTime"), TFieldType::ftDateTime);
    defs.Add(QStringLiteral("UserID"), TFieldType::ftString, 38);
    defs.Add(QStringLiteral("UserName"), TFieldType::ftString, UserNameLength);
    defs.Add(QStringLiteral("Name"), TFieldType::ftString, NameLength);
    defs.Add(QStringLiteral("Message"), TFieldType::ftString, MessageLength);
    table.CreateDataSet();
    table.SetLogChanges(false);
    // Rows are copied under the mutex and the packet is built after it is released, so a long
    // table does not hold up lockers.
    std::vector<std::pair<QString, TLock>> rows;
    {
        std::lock_guard guard(m_lock);
        rows.reserve(std::size_t(m_locks.size()));
        for (auto it = m_locks.constBegin(); it != m_locks.constEnd(); ++it)
            rows.emplace_back(it.key(), it.value());
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    for (const auto& [name, lock] : rows)
        table.AppendRecord({Variant::FromDate(lock.upTime), Variant(lock.userID), Variant(lock.userName),
                            Variant(name), Variant(lock.message)});
    return table.Data();
}

QStringList TObjectLocks::Names(const TGUID& userID) const {
    const QString user = IsNullGUID(userID) ? QString() : GUIDToString(userID);
    std::vector<std::pair<quint64, QString>> held;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_locks.constBegin(); it != m_locks.constEnd(); ++it)
            if (user.isEmpty() || it->userID == user) held.emplace_back(it->order, it.key());
    }
    std::sort(held.begin(), held.end());
    QStringList names;
    names.reserve(qsizetype(held.size()));
    for (const auto& entry : held) names << entry.second;
    return names;
}

int TObjectLocks::Count() const {
    std::lock_guard guard(m_lock);
    return int(m_locks.size());
}
