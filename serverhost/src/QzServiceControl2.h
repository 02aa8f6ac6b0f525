#pragma once
// TQzServiceControl2: the control object (class "quarvoserver2.QzServiceControl2") through which a
// monitoring program watches and steers the running server. It logs in as an administrator,
// reads the status tree of the sessions and their business modules, re-initialises the security
// and catalog stores and drops sessions; it serves no providers and takes no part in the
// sessions' data traffic.
//
// Everything but its login and its last error needs that administrator's login: the status
// tree lists every session with its client information. Its password checks count against the
// same login limits as the sessions' (LoginThrottle.h), and re-initialising the stores also
// lifts every lock-out of those limits. The object's own lock serialises its methods.

#include "QzQuarvoServer2.h"

#include <dataset/ProviderAppServer.h>
#include <rpc/ClassRegistry.h>
#include <rpc/DispatchObject.h>
#include <variant/Guid.h>

#include <QString>
#include <atomic>
#include <mutex>

class TRDMSharedObject;

inline const QString QzServiceControl2ProgID = QStringLiteral("quarvoserver2.QzServiceControl2");
inline constexpr TGUID CLASS_QzServiceControl2 = TGUID::Parse("{5B447902-F227-4BFD-B10E-EE9855269A47}");
inline constexpr TGUID IID_IQzServiceControl2 = TGUID::Parse("{E4DEF66E-2630-489E-B916-50BB612636DA}");

class TQzServiceControl2 : public TDispatchObject, public IRpcLoginState {
public:
    // A control object of the process's shared object (SharedObject()).
    TQzServiceControl2();
    // One of `shared` (nullptr: none; every call then answers its default).
    explicit TQzServiceControl2(TRDMSharedObject* shared);
    ~TQzServiceControl2() override;

    // Raises with the store's reason, or "Пользователь %s не является Администратором".
    TxLoginResult Login(const QString& userName, const QString& password);
    QString LastError();
    void Logout();
    bool LoggedIn() const noexcept { return m_loggedIn; }
    // The listener holds a monitor that has not logged in to the limits of a stranger.
    bool RpcLoggedIn() const override { return LoggedIn(); }
    // The stores re-initialised (logged in only).
    void SystemRefresh();
    // The status tree as a byte array in the tree stream form (SvrTreeInfo.h); Null without the
    // shared object.
    Variant GetServerInfo();
    // Ends the session with that identity number (logged in only); no such session, nothing.
    void DisconnectUser(int rdmid);
    void UnlockObject(const QString& userID, const QString& objectID);

private:
    void AddMembers();
    // Raises "Эта операция разрешена только Администратору" unless logged in.
    void RequireLogin();
    void Fail(const QString& text);

    TRDMSharedObject* m_shared;
    TProviderAppServer m_providers; // none: the provider calls find no provider
    std::recursive_mutex m_lock;    // the object's own lock
    std::atomic<bool> m_loggedIn{false};
    QString m_lastError;
    TGUID m_userID;
    QString m_userName;
    QString m_peer; // the address the administrator logged in from (empty: this computer)
};

// Registers the control class for creation by name over the transports (enabled for the socket
// transport), or takes it away again. Failures are logged and swallowed.
void UpdateServiceControlRegistry(TRpcClassRegistry& registry, bool registering);
