#pragma once
// "Another console" of the catalog editor's tests: a second session of its own on the demo
// site's server, speaking the server's lock, catalog and file calls as the editor of another
// console would.

#include "support/ServerProcess.h"

#include <rpc/Dispatch.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class SessionClient;
class TRpcConnection;

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

inline const QString AdminPassword = U("admin-1");
inline const QString UserPassword = U("продавец-1");
inline const QString ShopFile = U("SHOP.SVR");
inline const QString SampleFile = U("WAREHOUSE.SVR");
// The message the editor leaves with its lock of `file`.
QString LockMessageOf(const QString& file);
// The question the editor asks when the user's own other session holds `file`.
QString TakeOverQuestionOf(const QString& file);

// A second session on the site's server: the server's lock, catalog and file calls.
class TOtherConsole {
public:
    TOtherConsole(const TServerProcess& site, quint16 port, const QString& user, const QString& password);
    ~TOtherConsole();

    // LockObject: true when the lock was taken (or released); `message` as the server answers it.
    bool Lock(const QString& name, QString& message);
    void Unlock(const QString& name);
    // The lock list's "Удалить" on the row of `name` (the administrator releases whoever's lock
    // it is): true when it is free then.
    bool ReleaseFromLockList(const QString& name);
    // GetLockedList: every lock's name, or only this session's.
    QStringList LockedNames(bool mine = false);
    // GetContentsList with design mode: the catalogs the server lets this session edit.
    QStringList EditableCatalogs();
    // PutFile of a catalog file; raises the server's refusal.
    bool PutCatalog(const QString& name, const QByteArray& bytes);
    Variant Call(const QString& method, std::vector<TDispArg>& args);

private:
    std::shared_ptr<TRpcConnection> m_connection;
    std::unique_ptr<SessionClient> m_session;
};

