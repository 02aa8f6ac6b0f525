#pragma once
// TObjectLocks: the lock table of the server: which user holds which object, since when and with
// what message. Its data packet has the five fields, in order:
//   UpTime (date-time), UserID (string 38), UserName (string 16), Name (string 64: the object's
//   ID), Message (string 128)
// and rows in the order the locks were taken.
//
// An object is known by its ID as the table stores it, its first 64 characters: the lock is
// taken, found and let go under that name, so two IDs that agree in those characters are one
// object (never two holders of what the table shows as one row). Locks are found by name and
// counted by user through hashes, not by a walk of the table; the locks of one user (all his
// sessions together) are bounded by `maxPerUser` (0: no bound), beyond which a lock is refused
// with ELockLimitError.
//
// A lock taken by a session belongs to it as well: when the session ends (logout, a dropped
// connection, a forced disconnect) its locks go with it, so that a console that died leaves no
// object locked. Any session of the holder may still let go of the lock before that.

#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

VORNA_EXCEPTION(ELockLimitError, Exception)

enum class TLockObjectState { lsUnlock = 0, lsLock = 1, lsCheck = 2 };

class TObjectLocks {
public:
    static constexpr int NameLength = 64;
    static constexpr int UserNameLength = 16;
    static constexpr int MessageLength = 128;

    explicit TObjectLocks(int maxPerUser) : m_maxPerUser(maxPerUser) {}

    // Told of every lock taken (true) and let go (false), by the object's stored name, under the
    // table's mutex (it must not call back into the table). Set before the table is used.
    void SetHeldObserver(std::function<void(const QString& name, bool held)> observer) {
        m_onHeldChanged = std::move(observer);
    }

    // lsLock takes a free object for the session `session` (an empty message is stored as the
    // object's ID); lsUnlock lets go of the caller's own lock, else tells its holder; lsCheck
    // tells the holder. `holder` comes back empty when nobody (else, for an unlock that let go)
    // holds the object, and then with the holder's message in `lockMsg`. An empty ID does
    // nothing. A lock of session 0 belongs to no session.
    void LockObject(const TGUID& userID, const QString& userName, QString& holder, QString& lockMsg,
                    TLockObjectState lockState, const QString& objectID, int session = 0);
    // The session ended: its locks go. The number of locks let go.
    int ReleaseSession(int session);
    // The lock of `objectID` goes whoever's session took it, provided `holderID` (a user ID text)
    // still holds it: a lock taken again by another user since the holder was read stays. The
    // holder's name comes back in `holderName`; false when `holderID` did not hold it.
    bool ReleaseHeldBy(const QString& objectID, const QString& holderID, QString& holderName);
    void FindLock(const QString& objectID, QString& holder, QString& lockMsg) const;
    // Who holds `objectID` when `session` writes it: empty when `session` holds it itself, and
    // then `write` runs while the lock is held, so that nobody lets go of it or takes it until
    // the write is done. Otherwise nothing runs and the holder comes back: his user ID and name
    // and whether he is the writer's user (another session of the same user), or all empty when
    // nobody holds the object.
    struct THolder {
        QString userID;
        QString userName;
        bool sameUser = false;
        bool Nobody() const { return userID.isEmpty(); }
    };
    std::optional<THolder> WriteHeld(const QString& objectID, const TGUID& userID, int session,
                                     const std::function<void()>& write);
    // The table as a data packet.
    Variant Data() const;
    // The names one user holds (a null ID: everybody's), in the order the locks were taken.
    QStringList Names(const TGUID& userID) const;
    int Count() const;

private:
    struct TLock {
        double upTime = 0;
        QString userID;
        QString userName;
        QString message;
        quint64 order = 0;
        int session = 0;
    };
    static QString StoredName(const QString& objectID) { return objectID.left(NameLength); }
    void FindLocked(const QString& name, QString& holder, QString& lockMsg) const;
    // Under m_lock: the lock of `name` goes, and its holder's count with it.
    void EraseLocked(QHash<QString, TLock>::iterator lock);

    const int m_maxPerUser;
    std::function<void(const QString& name, bool held)> m_onHeldChanged;
    mutable std::mutex m_lock; // guards everything below
    QHash<QString, TLock> m_locks; // by the object's stored name
    QHash<QString, int> m_perUser; // locks held, by user ID text
    quint64 m_nextOrder = 0;
};
