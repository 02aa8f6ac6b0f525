#pragma once
// Unit MessengerIntf: the interfaces of the messenger's core, through which every part of the
// package (the plug-in, the chat, history and group-send windows, the settings page) reaches the
// one manager of the process.
//
// Interfaces are plain C++ classes held by std::shared_ptr; each keeps its fixed GUID as IID and
// its operations in slot order. IUserIterator and IMsgIterator carry the same GUID: which of the
// two a caller holds is told by its type, never by a GUID query.
//
// The manager is reached through the global MessengerManager: empty until the package's classes
// start (InitializeMessengerClasses, MessengerClasses.h), then a function that makes the one
// manager on first use and answers it. Main thread only.

#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <memory>

enum TMsgType : int { mtInBound = 0, mtOutBound = 1 };
enum TMsgNotificationMode : int { nmAgressive = 0, nmNormal = 1, nmPassive = 2 };

// "mtInBound", "mtOutBound"; the number for any other value.
QString MsgTypeName(TMsgType type);

class IUserData : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{B683F4DD-9CC1-4903-BAAD-5654DBE00DE1}");

    // The display name (may be empty).
    virtual QString GetUserHint() const = 0;
    // The user's key in the server's security store.
    virtual TGUID GetUserID() const = 0;
    // The login name: the key of the server's message queue.
    virtual QString GetUserName() const = 0;
};
using IUserDataPtr = std::shared_ptr<IUserData>;

class IMessageData : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{2B9C662A-D71B-493A-887A-A6A9B1CF60F3}");

    // What travels with the text; Null for a plain text.
    virtual Variant GetData() const = 0;
    virtual qint32 GetFlags() const = 0;
    virtual TMsgType GetMsgType() const = 0;
    // The platform's date-time (days since 1899-12-30), local time.
    virtual double GetStamp() const = 0;
    virtual QString GetMsgText() const = 0;
};
using IMessageDataPtr = std::shared_ptr<IMessageData>;

class ICustomIterator : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{FAEC613A-208A-4D41-9853-3A0D88CAB966}");

    virtual void First() = 0;
    virtual int GetCount() = 0;
    virtual bool IsDone() = 0;
    virtual void Next() = 0;
};

class IUserIterator : public virtual ICustomIterator {
public:
    static constexpr TGUID IID = TGUID::Parse("{5C41CDF3-AB5E-4871-8C99-447FCB83B1DB}");

    // Raises EIteratorOutOfBounds "Iterator out of bounds." when done.
    virtual IUserDataPtr GetCurrentItem() = 0;
};
using IUserIteratorPtr = std::shared_ptr<IUserIterator>;

class IMsgIterator : public virtual ICustomIterator {
public:
    static constexpr TGUID IID = TGUID::Parse("{5C41CDF3-AB5E-4871-8C99-447FCB83B1DB}");

    // Raises EIteratorOutOfBounds "Iterator out of bounds." when done.
    virtual IMessageDataPtr GetCurrentItem() = 0;
};
using IMsgIteratorPtr = std::shared_ptr<IMsgIterator>;

class IUserHistory : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{0B5306B4-A7B1-4EC4-9F58-58A946D2E899}");

    virtual void Add(const IMessageDataPtr& msg) = 0;
    virtual void Clear() = 0;
    // The history's own iterator over its messages.
    virtual IMsgIteratorPtr CreateIterator() = 0;
    virtual IUserDataPtr GetUserData() const = 0;
};
using IUserHistoryPtr = std::shared_ptr<IUserHistory>;

class IMessengerSettings : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{FAEC613A-208A-4D41-9853-3A0D88CAB960}");

    virtual TMsgNotificationMode GetNotificationMode() const = 0;
    virtual bool GetFlashInStatusBar() const = 0;
    virtual void Load() = 0;
    virtual void Save() = 0;
    virtual void SetNotificationMode(TMsgNotificationMode value) = 0;
    virtual void SetFlashInStatusBar(bool value) = 0;
};

class IMessengerEventer : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{6B61FA2D-EBC9-4C4C-AAF9-C03FAE5D1E89}");

    virtual void AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) = 0;
    // A listener that has shown the peer's cached messages sets `handled`: the cache is emptied.
    virtual void UserCacheChanged(const IUserDataPtr& user, bool& handled) = 0;
    virtual void UserStatusChanged(const IUserDataPtr& user, bool online) = 0;
};
using IMessengerEventerPtr = std::shared_ptr<IMessengerEventer>;

class IMessengerManager : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{7E404F7F-3AC4-44FE-AFAA-6443A5488942}");

    // Notices of caches and status wait until the matching EndUpdate.
    virtual void BeginUpdate() = 0;
    // The known users: every user of the server's security store but the current one, in the
    // order of their display names.
    virtual IUserIteratorPtr CreateUsersIterator() = 0;
    // The same sequence: every known user, online or not.
    virtual IUserIteratorPtr CreateUsersOnlineIterator() = 0;
    // Back at depth 0: one cache notice per peer, then one status notice per user, each in the
    // order the users were first noted.
    virtual void EndUpdate() = 0;
    // nullptr when none is set.
    virtual IUserDataPtr GetCurrentUser() = 0;
    virtual IMessengerSettings& GetSettings() = 0;
    // The user's application-data folder, "Messenger" and a trailing "/".
    virtual QString GetSettingsFolder() = 0;
    // nullptr when no known user has it.
    virtual IUserDataPtr GetUserByID(const TGUID& id) = 0;
    // Ignoring case; nullptr when none.
    virtual IUserDataPtr GetUserByName(const QString& name) = 0;
    // The unread messages of the peer.
    virtual IUserHistoryPtr GetUserCache(const IUserDataPtr& user) = 0;
    // The stored history of the peer; nullptr for the null GUID.
    virtual IUserHistoryPtr GetUserHistory(const IUserDataPtr& user) = 0;
    virtual bool IsUserOnline(const IUserDataPtr& user) = 0;
    // Ignoring case.
    virtual bool IsUserOnline(const QString& name) = 0;
    // False when no known user has the ID.
    virtual bool IsUserOnline(const TGUID& id) = 0;
    // Records one message and, for a sent one, hands it to the server first (MessengerClasses.h).
    virtual void PutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg, bool addToCache) = 0;
    // Once each.
    virtual void RegisterEventer(const IMessengerEventerPtr& eventer) = 0;
    virtual void UnRegisterEventer(const IMessengerEventerPtr& eventer) = 0;
    // ResetCache, RefreshUsers, UpdateUsersStatus(false).
    virtual void Initialize() = 0;
    // nullptr lets the current user go; otherwise its ID and name are copied.
    virtual void SetCurrentUser(const IUserDataPtr& user) = 0;
    virtual void UpdateUsersStatus(bool forceOffline) = 0;
};

class IMsgRunnerForm : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{A02765DA-6EC5-47A7-B999-13E30C29695E}");

    virtual void SetupUserData(const IUserDataPtr& user) = 0;
};

// The global accessor: nullptr until the package's classes start.
using TMessengerManagerFunc = IMessengerManager& (*)();
extern TMessengerManagerFunc MessengerManager;
