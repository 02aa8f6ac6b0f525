#pragma once
// A site with a running shared object and the session class registered, and the client's side of
// a session: login, business modules, provider calls whose packets the client unprotects with
// the key of its session information.

#include "support/ServerSite.h"

#include "RDMSharedObject.h"

#include <dataset/Params.h>
#include <rpc/AppServerDispatch.h>
#include <rpc/ClassRegistry.h>

#include <functional>
#include <memory>

QString Q(const char* utf8);
// The message of the server's failure that `call` raised; empty when it raised none.
QString FailureOf(const std::function<void()>& call);

class SessionSite : public ServerSite {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the shared object over the settings (after "[MAIN]"); ORDERS and the lines of
    // `modules` (name=file) are offered under CT_CONSOLE.
    void Start(const QByteArray& main = {}, const QByteArray& modules = {});

    TRpcClassRegistry registry;
    std::unique_ptr<TRDMSharedObject> shared;
};

class SessionClient {
public:
    explicit SessionClient(std::shared_ptr<IDispatch> server)
        : m_server(std::move(server)), m_app(m_server) {}

    IDispatch& Server() { return *m_server; }
    TRemoteAppServer& App() { return m_app; }
    // Logs in with both packet switches on (compression level 2) and the file switches given;
    // the result code.
    int Login(const QString& user, const QString& password, int cipher = 1, int compression = 2,
              int cipherFiles = 0, int compressionFiles = 0);
    bool LoggedCheck();
    QString LastError();
    // A session information value after the last login.
    QString Info(const char* name) const;
    // The server information of the last login.
    TParams& ServerInfo() { return m_serverInfo; }
    // A packet opened, or protected, with the session's key and the switches of the login.
    Variant Unprotect(const Variant& packet) const;
    Variant Protect(const Variant& packet) const;
    // File data opened, or protected, as the file switches of the login say.
    Variant UnprotectFile(const Variant& data) const;
    Variant ProtectFile(const Variant& data) const;

private:
    std::shared_ptr<IDispatch> m_server;
    TRemoteAppServer m_app;
    TParams m_sessionInfo;
    TParams m_serverInfo;
    int m_cipher = 0;
    int m_compression = 0;
    int m_cipherFiles = 0;
    int m_compressionFiles = 0;
};
