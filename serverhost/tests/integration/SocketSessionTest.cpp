// Sessions over a real listener on a loopback port: two clients log in on their own threads,
// fetch protected packets each with its own key, run a procedure as themselves, and a session
// whose client goes away leaves the online list.

#include "QzQuarvoServer2.h"
#include "RDMSharedObject.h"

#include "support/SessionClient.h"

#include <dataset/ClientDataSet.h>
#include <rpc/SocketServer.h>
#include <srvcore/QzAppServerSecurity.h>

#include <QThread>
#include <gtest/gtest.h>

namespace {

class SocketSession : public SessionSite {
protected:
    TRpcServerSettings Listener() {
        TRpcServerSettings s;
        s.address = QHostAddress::LocalHost;
        s.port = 0;
        s.tls.plain = true;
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
        DispatchCall(client->Server(), Q("CreateBusinessModule"),
                     {TDispArg(Variant(Q("ORDERS"))), TDispArg(Variant())});
        int recs = 0;
        Variant params, owner;
        const Variant packet =
            client->App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData, QString(), params, owner);
        TClientDataSet items;
        items.SetData(client->Unprotect(packet));
        EXPECT_EQ(items.RecordCount(), 2);
    }
    // One client's key does not open the other's packets.
    int recs = 0;
    Variant params, owner;
    const Variant kassirPacket =
        kassir.App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData | grReset, QString(), params, owner);
    TClientDataSet wrong;
    EXPECT_ANY_THROW(wrong.SetData(admin.Unprotect(kassirPacket)));

    std::vector<TDispArg> args{TDispArg(Variant(Q("WhoAmI"))), TDispArg::ByRef(Variant()),
                               TDispArg::ByRef(Variant())};
    ASSERT_TRUE(DispatchCall(kassir.Server(), Q("ExecProc"), args).ToBool());
    TParams back;
    UnpackProviderParams(args[1].value, back);
    EXPECT_EQ(back.ParamByName(Q("User"))->AsString(), Q("kassir/7"));

    // The client goes: its thread frees the session, which leaves the online list.
    adminLine->Close();
    for (int i = 0; i < 3000 && shared->OnlineUserNames().size() > 1; ++i)
        QThread::msleep(10);
    EXPECT_EQ(shared->OnlineUserNames(), QStringList{Q("kassir")});
    server.Close();
}

} // namespace
