// Sessions over a real listener on a loopback port: two clients log in on their own threads,
// fetch protected packets each with its own key, run a procedure as themselves, and a session
// whose client goes away leaves the online list; the listener's limits come from the settings
// file and a client is a stranger to them until its session logs in.

#include "ListenerSettings.h"
#include "QzQuarvoServer2.h"
#include "RDMSharedObject.h"

#include "support/SessionClient.h"

#include <dataset/ClientDataSet.h>
#include <rpc/SocketServer.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SvrIni.h>

#include <QThread>
#include <gtest/gtest.h>

namespace {

// Starts the SessionSite server behind a TRpcSocketServer and drives it through real socket
// connections. Start comes first in each test, then the listener opens on port 0, and clients dial
// the port it reports. A SessionClient works on the server object made over its own connection,
// and the tests compare what the client receives with the server's online and client lists. The
// server notices a lost connection in its own time, so those lists are polled with a bound.
class SocketSession : public SessionSite {
protected:
    TRpcServerSettings Listener() {
        TRpcServerSettings s;
        s.address = QHostAddress::LocalHost;
        s.port = 0;
        s.tls.plain = true;
        // Only a pointer is handed over, so registry has to outlive the server; the server is a
        // local of the test body and is destroyed before the fixture.
        s.classes = &registry;
        return s;
    }
    static std::shared_ptr<TRpcConnection> Dial(quint16 port) {
        TSocketChannelSettings c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.tls.plain = true;
        return ConnectSocket(c);
    }
};

TEST_F(SocketSession, TwoClientsEachWithItsOwnKeyAndIdentity) {
    Start();
    TGUID id;
    // The 7 given here is the number WhoAmI reports later, in "kassir/7".
    ASSERT_TRUE(shared->Security()->EditUser(Q("kassir"), Q("secret-1"), QString(), 7, 0, 0, 0, 0, 0x80, id));
    TRpcSocketServer server(Listener());
    server.Open();

    auto adminLine = Dial(server.Port());
    auto kassirLine = Dial(server.Port());
    SessionClient admin(adminLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient kassir(kassirLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    ASSERT_EQ(kassir.Login(Q("kassir"), Q("secret-1"), 1, 3), 0) << kassir.LastError().toStdString();
    EXPECT_NE(admin.Info("SessionKey"), kassir.Info("SessionKey"));
    EXPECT_EQ(shared->OnlineUserNames().size(), 2);

    for (SessionClient* client : {&admin, &kassir}) {
        // The provider pvdItems belongs to the ORDERS module, so the module has to be created in
        // this session before records are asked of it.
        DispatchCall(client->Server(), Q("CreateBusinessModule"),
                     {TDispArg(Variant(Q("ORDERS"))), TDispArg(Variant())});
        int recs = 0;
        Variant params, owner;
        // -1 asks for all the rows, and grMetaData sends the field definitions along, which the
        // empty data set below needs to build its columns.
        const Variant packet =
            client->App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData, QString(), params, owner);
        TClientDataSet items;
        items.SetData(client->Unprotect(packet));
        EXPECT_EQ(items.RecordCount(), 2);
    }
    // One client's key does not open the other's packets.
    int recs = 0;
    Variant params, owner;
    // The loop above already fetched this provider to its end; grReset starts again from the first
    // row.
    const Variant kassirPacket =
        kassir.App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData | grReset, QString(), params, owner);
    TClientDataSet wrong;
    EXPECT_ANY_THROW(wrong.SetData(admin.Unprotect(kassirPacket)));

    // The arguments stay in a named vector because the output parameters come back in args[1],
    // which is unpacked after the call.
    std::vector<TDispArg> args{TDispArg(Variant(Q("WhoAmI"))), TDispArg::ByRef(Variant()),
                               TDispArg::ByRef(Variant())};
    ASSERT_TRUE(DispatchCall(kassir.Server(), Q("ExecProc"), args).ToBool());
    TParams back;
    UnpackProviderParams(args[1].value, back);
    EXPECT_EQ(back.ParamByName(Q("User"))->AsString(), Q("kassir/7"));

    // The client goes: its thread frees the session, which leaves the online list.
    adminLine->Close();
    // Waits at least 30 seconds (3000 times 10 ms) before giving up; the check that follows
    // decides the result.
    for (int i = 0; i < 3000 && shared->OnlineUserNames().size() > 1; ++i)
        QThread::msleep(10);
    EXPECT_EQ(shared->OnlineUserNames(), QStringList{Q("kassir")});
    server.Close();
}

TEST_F(SocketSession, TheSettingsLimitTheListenerAndAClientIsAStrangerUntilItLogsIn) {
    Start("ForceDisconnectTimeout=7\n[Socket Server]\nTlsPlain=1\nLoginRequestLimit=4\nMaxConnections=2\n"
          "LoginTimeout=30\nRequestTimeout=20\nMemoryBudget=8\nMaxConnectionsPerAddress=5\n"
          "MaxPendingLoginsPerAddress=0\nLoggedInShare=0\n[211]\nThreadCacheSize=3\n");
    TRpcServerSettings settings =
        SocketListenerSettings(shared->Settings(), 211, registry, {.plain = true},
                               {ListenerMemoryBudget(shared->Settings()), ListenerPeerLimits(shared->Settings())});
    ASSERT_TRUE(settings.peerLimits);
    EXPECT_EQ(settings.peerLimits->MaxHeld(), 5);
    // Clients below still connect and create objects before logging in, so zero means no limit
    // here, not that none may wait.
    EXPECT_EQ(settings.peerLimits->MaxPending(), 0);
    EXPECT_FALSE(settings.http);
    EXPECT_EQ(settings.port, 211);
    // LoginRequestLimit is in kilobytes: 4 * 1024 = 4096.
    EXPECT_EQ(settings.maxLoginBlockBody, 4096u);
    EXPECT_EQ(settings.maxConnections, 2);
    EXPECT_EQ(settings.loggedInShare, 0); // no place kept: a third client is refused, not a stranger dropped
    EXPECT_EQ(settings.threadCacheSize, 3);
    EXPECT_EQ(settings.idleTimeout, std::chrono::minutes(7)); // the port's Timeout is 0
    EXPECT_EQ(settings.loginIdleTimeout, std::chrono::seconds(30));
    EXPECT_EQ(settings.requestTimeout, std::chrono::seconds(20));
    ASSERT_TRUE(settings.memoryBudget);
    EXPECT_EQ(settings.memoryBudget->Limit(), 8 * 1024 * 1024);
    // The checked port 211 is replaced before opening: low ports usually need privileges, and a
    // fixed one could be taken.
    settings.address = QHostAddress::LocalHost;
    settings.port = 0;
    TRpcSocketServer server(settings);
    server.Open();

    // Each letter takes two bytes in UTF-8 and in UTF-16, so the name is at least 16384 bytes,
    // well over the 4096 allowed before login.
    const Variant longName(QString(8192, u'ж'));
    auto memberLine = Dial(server.Port());
    SessionClient member(memberLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(member.Login(Q("admin"), AdminPassword), 0) << member.LastError().toStdString();
    EXPECT_FALSE(DispatchCall(member.Server(), Q("IsUnitRunning"), {TDispArg(longName)}).ToBool());

    auto strangerLine = Dial(server.Port());
    SessionClient stranger(strangerLine->CreateObject(QzQuarvoServer2ProgID));
    // The same call the logged-in member just had answered ends here with a connection error,
    // since this session never logged in.
    EXPECT_THROW(DispatchCall(stranger.Server(), Q("IsUnitRunning"), {TDispArg(longName)}),
                 ERpcConnectionError);
    // The stranger's place must be free again before the next dial; otherwise the second client
    // would already be the one over MaxConnections=2.
    for (int i = 0; i < 3000 && server.Clients().size() > 1; ++i)
        QThread::msleep(10);
    ASSERT_EQ(server.Clients().size(), 1u);

    auto secondLine = Dial(server.Port());
    SessionClient second(secondLine->CreateObject(QzQuarvoServer2ProgID));
    auto thirdLine = Dial(server.Port());
    try {
        // The member and the second client hold both places. The refusal is expected from this
        // call and not from Dial, which stands outside the try.
        thirdLine->CreateObject(QzQuarvoServer2ProgID);
        FAIL() << "a client beyond MaxConnections was served";
    } catch (const ERpcError& e) {
        EXPECT_TRUE(e.Message().contains(Q("наибольшее число подключений (2)"))) << e.what();
    }
    // The member's session has to survive both the dropped stranger and the refused client.
    EXPECT_TRUE(member.LoggedCheck());
    server.Close();
}

} // namespace
