#pragma once
// Unit MessengerClasses: the messenger's core: the one manager of the process, its users,
// messages, iterators and in-memory histories, and the two registries of live histories.
//
// The manager keeps the known users (every user of the server's security store but the current
// one), the login names the server reports online (compared ignoring case), one cache of unread
// messages per peer, and the listeners (eventers) in registration order.
//
// Putting a message (PutMessage):
//   1. offline: raises "Для отсылки сообщений необходимо подключение к серверу приложений.";
//   2. a user with the null GUID: only the listeners hear of it (step 6) - the group-send window
//      receives its text that way;
//   3. a user no known user has the GUID of: raises "Пользователь с именем "%s" не найден. ...";
//   4. mtInBound sends nothing; mtOutBound hands the message to the server (SendData: subject the
//      text, recipient the login name, the flags, owner data the message's data) and a failure of
//      that call is raised, so that nothing is recorded of a message the server did not take;
//   5. the message goes into the peer's stored history, and when asked into the peer's cache,
//      whose listeners then hear of it (UserCacheChanged);
//   6. every listener's AfterPutMessage, in registration order, never deferred.
//
// Notices. A status notice (UserStatusChanged) and a cache notice (UserCacheChanged, after which
// the cache is emptied when a listener set Handled) are held back between BeginUpdate and the
// matching EndUpdate: there each peer gets one cache notice, then each user one status notice,
// in the order they were first noted. A listener loop calls the listeners registered when it
// starts.
//
// Registries. The cache registry holds every live in-memory history (the caches among them), the
// history registry every live stored history; a registry finds only histories somebody still
// holds. Each has one re-entrant lock (a history registering itself while the manager searches
// takes it again on the same thread); neither is taken while the other is held.
//
// InitializeMessengerClasses fills the global MessengerManager and makes the registries;
// FinalizeMessengerClasses lets the manager and the settings go (when made) and then the
// registries. Main thread only, but for the registries' locks.

#include "messenger/MessengerIntf.h"

#include <variant/Exceptions.h>

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcMessenger)

VORNA_EXCEPTION(EIteratorOutOfBounds, Exception)
VORNA_EXCEPTION(EMessengerError, Exception)

inline const QString SIteratorOutOfBounds = QStringLiteral("Iterator out of bounds.");
inline const QString SMsgNeedsConnection =
    QStringLiteral("Для отсылки сообщений необходимо подключение к серверу приложений.");
inline const QString SMsgUserNotFound = QStringLiteral(
    "Пользователь с именем \"%1\" не найден. Возможно он был удален администратором системы.");
inline const QString SMsgTypeNotSupported = QStringLiteral("В данной версии тип сообщений %1 не поддерживается.");
inline const QString SHistoryAlreadyCreated = QStringLiteral("History object for user \"%1\" already created.");

// The users table of the security store (GetSecurityData 3, 0) and its fields.
inline constexpr int UsersSecurityType = 3;
inline constexpr int UsersSecuritySubType = 0;

void InitializeMessengerClasses();
void FinalizeMessengerClasses();
// The package's pictures (":/bitmaps/..."), registered once.
void InitMessengerBitmaps();

// Creates `folder` (the manager's settings folder or one below it) with every missing parent;
// the settings folder and each folder below it down to `folder` are made readable by their owner
// only. Raises EMessengerError "Ошибка создания папки ..." when that fails.
void ForceMessengerFolder(const QString& folder);

// --- Users and messages ---

class TUserData : public TObject, public virtual IUserData {
public:
    TUserData(const TGUID& id, const QString& name, const QString& hint);
    // The ID and the name of `user`; the hint stays empty.
    explicit TUserData(const IUserData& user);

    QString GetUserHint() const override { return m_hint; }
    TGUID GetUserID() const override { return m_id; }
    QString GetUserName() const override { return m_name; }
    void Assign(const TGUID& id, const QString& name);

private:
    TGUID m_id;
    QString m_name;
    QString m_hint;
};

class TMessageData : public TObject, public virtual IMessageData {
public:
    TMessageData() = default;
    TMessageData(double stamp, const QString& msgText, const Variant& data, qint32 flags, TMsgType msgType);
    explicit TMessageData(const IMessageData& msg);

    Variant GetData() const override { return m_data; }
    qint32 GetFlags() const override { return m_flags; }
    TMsgType GetMsgType() const override { return m_msgType; }
    double GetStamp() const override { return m_stamp; }
    QString GetMsgText() const override { return m_text; }

private:
    double m_stamp = 0;
    QString m_text;
    Variant m_data;
    qint32 m_flags = 0;
    TMsgType m_msgType = mtInBound;
};

// --- Iterators ---

class TCustomIterator : public TObject, public virtual ICustomIterator {
protected:
    // Raises EIteratorOutOfBounds "Iterator out of bounds." when done.
    void CheckIsDone();
};

// Walks a list by index: a new iterator stands on the first element.
template <class Item, class Intf> class TInterfaceListIterator : public TCustomIterator, public Intf {
public:
    explicit TInterfaceListIterator(std::vector<std::shared_ptr<Item>> items) : m_items(std::move(items)) {}

    void First() override { m_index = 0; }
    int GetCount() override { return int(m_items.size()); }
    bool IsDone() override { return m_index >= GetCount(); }
    void Next() override { ++m_index; }
    std::shared_ptr<Item> GetCurrentItem() override {
        CheckIsDone();
        return m_items[size_t(m_index)];
    }

private:
    std::vector<std::shared_ptr<Item>> m_items;
    int m_index = 0;
};
using TInterfaceListUserIterator = TInterfaceListIterator<IUserData, IUserIterator>;
using TInterfaceListMsgIterator = TInterfaceListIterator<IMessageData, IMsgIterator>;

// --- Histories ---

// The base of every history: a copy of its peer. Made by CreateHistory, which calls Initialize
// once the object is complete; Finalize runs at the start of its destruction.
class TCustomUserHistory : public TObject,
                           public virtual IUserHistory,
                           public std::enable_shared_from_this<TCustomUserHistory> {
public:
    explicit TCustomUserHistory(const IUserData& user);
    ~TCustomUserHistory() override;

    // Adds through DoAdd.
    void Add(const IMessageDataPtr& msg) override;
    void Clear() override {}
    IMsgIteratorPtr CreateIterator() override { return nullptr; }
    IUserDataPtr GetUserData() const override { return m_user; }
    TGUID PeerID() const { return m_user->GetUserID(); }

    virtual void Initialize() = 0;
    virtual void Finalize() {}

protected:
    virtual void DoAdd(const IMessageDataPtr& msg) = 0;

private:
    std::shared_ptr<TUserData> m_user;
};

// A history made and initialised.
template <class T, class... Args> std::shared_ptr<T> CreateHistory(Args&&... args) {
    auto history = std::make_shared<T>(std::forward<Args>(args)...);
    history->Initialize();
    return history;
}

// Messages kept in memory, each message object once.
class TInterfaceListHistory : public TCustomUserHistory {
public:
    using TCustomUserHistory::TCustomUserHistory;
    ~TInterfaceListHistory() override;

    void Clear() override;
    IMsgIteratorPtr CreateIterator() override;
    // Joins the cache registry.
    void Initialize() override;
    // Leaves the cache registry.
    void Finalize() override;
    int Count() const { return int(m_messages.size()); }

protected:
    void DoAdd(const IMessageDataPtr& msg) override;
    std::vector<IMessageDataPtr> m_messages;
};

// The unread messages of one peer. Emptying it tells the manager's listeners (a nested Clear
// from one of them returns at once).
class TUserCache : public TInterfaceListHistory {
public:
    using TInterfaceListHistory::TInterfaceListHistory;

    void Clear() override;

private:
    bool m_clearing = false;
};

// A registry of live histories under one re-entrant lock: entries do not keep them alive.
class THistoryRegistry {
public:
    std::recursive_mutex& Lock() noexcept { return m_lock; }
    // The first live history of that peer in registration order; nullptr when none. The caller
    // holds the lock.
    std::shared_ptr<TCustomUserHistory> Find(const TGUID& peer);
    void Add(TCustomUserHistory& history);
    void Remove(const TCustomUserHistory& history);
    void Clear();
    int Count();

private:
    std::recursive_mutex m_lock;
    std::vector<std::pair<const TCustomUserHistory*, std::weak_ptr<TCustomUserHistory>>> m_entries;
};

// nullptr outside InitializeMessengerClasses .. FinalizeMessengerClasses.
THistoryRegistry* CacheRegistry();
THistoryRegistry* HistoryRegistry();

// --- The manager ---

class TMessengerManager : public TObject, public virtual IMessengerManager {
public:
    TMessengerManager();
    ~TMessengerManager() override;

    void BeginUpdate() override;
    IUserIteratorPtr CreateUsersIterator() override;
    IUserIteratorPtr CreateUsersOnlineIterator() override;
    void EndUpdate() override;
    IUserDataPtr GetCurrentUser() override { return m_currentUser; }
    IMessengerSettings& GetSettings() override;
    QString GetSettingsFolder() override;
    IUserDataPtr GetUserByID(const TGUID& id) override;
    IUserDataPtr GetUserByName(const QString& name) override;
    IUserHistoryPtr GetUserCache(const IUserDataPtr& user) override;
    IUserHistoryPtr GetUserHistory(const IUserDataPtr& user) override;
    bool IsUserOnline(const IUserDataPtr& user) override;
    bool IsUserOnline(const QString& name) override;
    bool IsUserOnline(const TGUID& id) override;
    void PutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg, bool addToCache) override;
    void RegisterEventer(const IMessengerEventerPtr& eventer) override;
    void UnRegisterEventer(const IMessengerEventerPtr& eventer) override;
    void Initialize() override;
    void SetCurrentUser(const IUserDataPtr& user) override;
    void UpdateUsersStatus(bool forceOffline) override;

    // The known users anew from the server (none offline); a failure of the server is raised.
    // A transient user (AddTransientUser) whose name the server now lists hands its unread
    // messages to that user; one the server still does not list stays.
    void RefreshUsers();
    // A user the server sent a message for under a name the list does not hold (added after the
    // list was loaded): a known user made of that name, with a GUID that the name gives, until
    // the next RefreshUsers, which UsersRefreshPending then asks for.
    IUserDataPtr AddTransientUser(const QString& name);
    bool UsersRefreshPending() const noexcept { return !m_transientNames.isEmpty(); }
    // Empties the manager's caches and the whole cache registry.
    void ResetCache();
    void NotifyUserCacheChanged(const IUserDataPtr& user);
    void NotifyUserStatusChanged(const IUserDataPtr& user);
    void NotifyAfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg);
    bool IsUpdating() const noexcept { return m_updateDepth > 0; }
    void SetUpdating(bool value);
    void ReleaseCurrentUserData() { m_currentUser.reset(); }
    int EventerCount() const { return int(m_eventers.size()); }

private:
    // The known user with the GUID of `user` (itself when unknown), noted once in `pending`.
    void NotePending(std::vector<IUserDataPtr>& pending, const IUserDataPtr& user);
    template <class F> void ForEachEventer(F&& call);
    // The users of the server's security store but the current one.
    void LoadUsers();

    std::shared_ptr<TUserData> m_currentUser;
    std::vector<IMessengerEventerPtr> m_eventers;
    int m_updateDepth = 0;
    std::vector<IUserHistoryPtr> m_caches;
    std::vector<IUserDataPtr> m_users;
    QStringList m_onlineNames;
    std::vector<IUserDataPtr> m_pendingStatus;
    std::vector<IUserDataPtr> m_pendingCache;
    QStringList m_transientNames;
};

// The manager of the process, made on first use (MessengerManager answers it).
TMessengerManager& MessengerManagerInstance();

// The package's small pictures (16 x 16), made on first use: 0 the history window's icon.
class TCustomImageList;
TCustomImageList& MessengerImageList();
