/*
 * Registers one server class, points the shared broker connection at it through an in-process
 * opener and holds that connection open for as long as the object lives.
 */
#pragma once
// The process's session connected to a server object of the test's own, through the in-process
// channel: the dialogs that need a connection see one, and the server answers the database names
// it is given.

#include <dataclient/QzDBClient.h>
#include <rpc/ClassRegistry.h>
#include <rpc/DispatchObject.h>
#include <rpc/InProcessChannel.h>

#include <QStringList>

class FakeAppServer {
public:
    explicit FakeAppServer(const QStringList& databases) {
        // The lambdas copy `databases`, since the constructor's reference argument may be gone by
        // the time a client calls.
        m_classes.Register({QStringLiteral("Vorna.TestServer"), TGUID(), true, [databases] {
                                auto server = std::make_shared<TDispatchObject>();
                                server->AddMethod(1, QStringLiteral("GetDBConnectionNames"),
                                                  [databases](TDispCall&) {
                                                      std::vector<Variant> names;
                                                      for (const QString& name : databases)
                                                          names.emplace_back(name);
                                                      return VarArrayOf(names);
                                                  });
                                return server;
                            }});
        TDispatchConnection& connection = Connection();
        connection.SetServerName(QStringLiteral("Vorna.TestServer"));
        connection.SetServerGUID(TGUID());
        // The opener keeps `this` and hands out a pointer to m_classes, so the object must stay at
        // its address; hence the deleted copies.
        connection.SetChannelOpener([this](const TRpcConnectionOptions& client) {
            TRpcConnectionOptions server;
            server.classes = &m_classes;
            return ConnectInProcess(server, client);
        });
        // Connecting comes last, as it needs the server name, GUID and opener set above.
        connection.SetConnected(true);
    }
    ~FakeAppServer() {
        // Closed first, while m_classes still exists; the opener is then dropped because it would
        // hold a dangling `this`.
        Connection().SetConnected(false);
        Connection().SetChannelOpener({});
    }
    FakeAppServer(const FakeAppServer&) = delete;
    FakeAppServer& operator=(const FakeAppServer&) = delete;

private:
    static TDispatchConnection& Connection() { return GetBrokerEntry()->GetDispatchConnection(); }

    TRpcClassRegistry m_classes;
};
