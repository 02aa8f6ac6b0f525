/*
 * Gives a remote administrator a login and a few server-wide operations, published as numbered
 * dispatch members that wrap the methods of the same name. Login checks the password and the
 * administrator right through the shared object and then sets m_loggedIn, which the operations
 * test. Without a login GetServerInfo raises, while SystemRefresh and DisconnectUser return
 * silently.
 */
#include "QzServiceControl2.h"

#include "RDMSharedObject.h"
#include "ServerLog.h"

#include <rpc/AppServerDispatch.h>
#include <srvcore/SvrTreeInfo.h>

#include <QBuffer>

namespace {

// A null or empty argument becomes an empty string and is not passed to ToString.
QString Str(const TDispCall& c, int i) {
    return c[i].IsEmptyOrNull() ? QString() : c[i].ToString();
}

} // namespace

TQzServiceControl2::TQzServiceControl2() : TQzServiceControl2(SharedObject()) {}

TQzServiceControl2::TQzServiceControl2(TRDMSharedObject* shared) : m_shared(shared) {
    AddAppServerMembers(*this, m_providers);
    AddMembers();
    Logout();
}

TQzServiceControl2::~TQzServiceControl2() {
    Logout();
}

// The text is kept as well as thrown, so a client can still ask for it through LastError until the
// next Login or Logout clears it.
void TQzServiceControl2::Fail(const QString& text) {
    m_lastError = text;
    throw Exception(text);
}

void TQzServiceControl2::RequireLogin() {
    if (!m_loggedIn) Fail(SAdminOnly);
}

TxLoginResult TQzServiceControl2::Login(const QString& userName, const QString& password) {
    std::lock_guard guard(m_lock);
    // Logout takes m_lock again, which works because the mutex is recursive. Dropping the old
    // login first means a refused attempt leaves the object logged out.
    Logout();
    if (!m_shared) return TxLoginResult::lrAccessDenied;
    TGUID userID;
    int weight = 0;
    Variant profiles;
    QString hint;
    // CheckUser writes its reason straight into m_lastError, which Fail then throws.
    if (!m_shared->CheckUser(userName, password, userID, weight, profiles, m_lastError, hint, LoginPeer()))
        Fail(m_lastError);
    if (!m_shared->IsAdmin(userID))
        Fail(QStringLiteral("Пользователь %1 не является Администратором").arg(userName));
    m_userID = userID;
    m_userName = userName;
    m_peer = LoginPeer();
    // Set last, because LoggedIn reads the flag without the lock: once it is true, the name and
    // address are filled in.
    m_loggedIn = true;
    return TxLoginResult::lrSuccess;
}

QString TQzServiceControl2::LastError() {
    std::lock_guard guard(m_lock);
    return m_lastError;
}

void TQzServiceControl2::Logout() {
    std::lock_guard guard(m_lock);
    m_loggedIn = false;
    m_lastError.clear();
    m_userID = TGUID{};
    m_userName.clear();
    m_peer.clear();
}

void TQzServiceControl2::SystemRefresh() {
    std::lock_guard guard(m_lock);
    if (!m_loggedIn || !m_shared) return;
    m_shared->SystemRefresh(WhoAdministers(m_userName, m_peer));
    m_shared->LoginThrottle().LiftAll(QStringLiteral("Администратор %1").arg(m_userName));
}

Variant TQzServiceControl2::GetServerInfo() {
    std::lock_guard guard(m_lock);
    // Tested before the login, so without a shared object even a caller who is not logged in gets
    // Null instead of an error.
    if (!m_shared) return Variant::Null();
    RequireLogin();
    TSvrTreeInfo tree;
    m_shared->FillTreeInfo(tree);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    tree.SaveToStream(buffer);
    return Variant::FromBytes(buffer.data());
}

void TQzServiceControl2::DisconnectUser(int rdmid) {
    std::lock_guard guard(m_lock);
    if (!m_loggedIn || !m_shared) return;
    m_shared->DisconnectUser(rdmid, WhoAdministers(m_userName, m_peer));
}

void TQzServiceControl2::UnlockObject(const QString&, const QString&) {}

// The lambdas capture `this` and unpack arguments by position; methods without a result answer an
// empty Variant.
void TQzServiceControl2::AddMembers() {
    AddMethod(
        0x12d, QStringLiteral("Login"),
        [this](TDispCall& c) { return Variant(int(Login(Str(c, 0), Str(c, 1)))); }, 2, 2);
    AddProperty(0x12e, QStringLiteral("LastError"), [this](TDispCall&) { return Variant(LastError()); });
    AddMethod(
        0x12f, QStringLiteral("Logout"),
        [this](TDispCall&) {
            Logout();
            return Variant();
        },
        0, 0);
    AddMethod(
        0x130, QStringLiteral("SystemRefresh"),
        [this](TDispCall&) {
            SystemRefresh();
            return Variant();
        },
        0, 0);
    AddMethod(
        0x131, QStringLiteral("GetServerInfo"), [this](TDispCall&) { return GetServerInfo(); }, 0, 0);
    AddMethod(
        0x132, QStringLiteral("DisconnectUser"),
        [this](TDispCall& c) {
            DisconnectUser(c[0].IsEmptyOrNull() ? 0 : c[0].ToInt());
            return Variant();
        },
        1, 1);
    AddMethod(
        0x134, QStringLiteral("UnlockObject"),
        [this](TDispCall& c) {
            UnlockObject(Str(c, 0), Str(c, 1));
            return Variant();
        },
        2, 2);
}

void UpdateServiceControlRegistry(TRpcClassRegistry& registry, bool registering) {
    try {
        if (registering) {
            TRpcClassInfo info;
            info.progId = QzServiceControl2ProgID;
            info.classId = CLASS_QzServiceControl2;
            // Each creation makes a new object, so two monitors never share a login.
            info.factory = [] { return std::make_shared<TQzServiceControl2>(); };
            registry.Register(std::move(info));
            registry.EnableSocketTransport(QzServiceControl2ProgID, true);
        } else {
            // Removal runs in the opposite order to registration: the socket transport is closed
            // to the class before the class goes.
            registry.EnableSocketTransport(QzServiceControl2ProgID, false);
            registry.Unregister(QzServiceControl2ProgID);
        }
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("ServiceControl Update_Registry: ") +
                       ExcepInfoFromException(e).description);
    }
}
