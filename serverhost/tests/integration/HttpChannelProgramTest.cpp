// The HTTP channel of the real ServerHost on the demo site, over HTTPS on a loopback port: the
// server description with ConnectionType=1 logs in and reads through it, its session ends with
// the server's session, and the attacks the socket listener stands (a silent client, a huge
// head, a body that trickles in) are refused over HTTP while others are served.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"
#include "support/RawHttps.h"

#include "QzQuarvoServer2.h"
#include "QzServiceControl2.h"

#include <dataset/ClientDataSet.h>
#include <rpc/Dispatch.h>
#include <rpc/SocketChannel.h>
#include <srvcore/SvrTreeInfo.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString HttpDescription = QStringLiteral("Демо (HTTPS)");

class HttpChannelProgram : public DemoSiteTest {
protected:
    void Start(const QString& socket = {}) {
        if (!socket.isEmpty()) site.AddSettings(QStringLiteral("Socket Server"), socket);
        port = site.StartOnFreePort(true);
    }
    // The session number of the user's one session, as the control object's tree shows it.
    int SessionNumberOf(IDispatch& control, const QString& user) const {
        QByteArray bytes = DispatchCall(control, QStringLiteral("GetServerInfo")).Bytes();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        TSvrTreeInfo tree;
        tree.LoadFromStream(stream);
        for (auto* node = dynamic_cast<TSvrTreeInfoNode*>(tree.GetFirst()); node;
             node = dynamic_cast<TSvrTreeInfoNode*>(node->GetNextSibling()))
            if (node->GetText() == user)
                return node->Params()->ParamByName(QStringLiteral("RDMID"))->AsInteger();
        return -1;
    }
};

// The description "Демо (HTTPS)" of the site's servers file reaches the HTTP port over TLS: the
// seller logs in, opens the shop and reads its goods. When the operator disconnects her session,
// its HTTP session goes with it.
TEST_F(HttpChannelProgram, TheHttpDescriptionLogsInAndReadsAndItsSessionEndsWithTheServers) {
    Start();
    EXPECT_TRUE(site.Output().contains(QStringLiteral("HTTPS %1").arg(site.HttpPort())));
    TDemoClient seller(site, HttpDescription);
    seller.Open(QStringLiteral("ivanova"), SellerPassword);
    TClientDataSet goods;
    seller.Read(QStringLiteral("pvdGoods"), goods);
    EXPECT_GT(goods.RecordCount(), 0);
    EXPECT_TRUE(seller.Session().LoggedCheck());

    auto line = Dial();
    auto control = line->CreateObject(QzServiceControl2ProgID);
    DispatchCall(*control, QStringLiteral("Login"),
                 {TDispArg(Variant(QStringLiteral("admin"))), TDispArg(Variant(AdminPassword))});
    const int rdmid = SessionNumberOf(*control, QStringLiteral("ivanova"));
    ASSERT_GT(rdmid, 0);
    DispatchCall(*control, QStringLiteral("DisconnectUser"), {TDispArg(Variant(rdmid))});
    try {
        seller.Session().LoggedCheck();
        ADD_FAILURE() << "the HTTP session outlived the server's session";
    } catch (const ERpcSessionEnded& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Сеанс завершен администратором"));
    }
}

// Over HTTP as over the socket: a client silent after its handshake, a head larger than the
// server reads, and a body that trickles in past the request deadline are refused and closed,
// while a client of the HTTP description logs in and reads all the same.
TEST_F(HttpChannelProgram, TheListenersAttackCasesAreRefusedOverHttpWhileOthersAreServed) {
    Start(QStringLiteral("LoginTimeout=2\nRequestTimeout=2"));
    const quint16 http = site.HttpPort();
    const QString ca = site.Path(QStringLiteral("Bin/ServerHost.crt"));
    TRawHttps silent(http, ca);
    TRawHttps huge(http, ca);
    huge.Send("POST / HTTP/1.1\r\nHost: localhost\r\n" + QByteArray(40 * 1024, 'h'));
    TRawHttps slow(http, ca);
    slow.Send("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\n");

    TDemoClient seller(site, HttpDescription);
    seller.Open(QStringLiteral("ivanova"), SellerPassword);
    TClientDataSet goods;
    seller.Read(QStringLiteral("pvdGoods"), goods);
    EXPECT_GT(goods.RecordCount(), 0);

    EXPECT_TRUE(slow.TrickleUntilClosed(QByteArray(100000, 's')));
    EXPECT_TRUE(slow.Received().startsWith("HTTP/1.1 400")) << slow.Received().left(200).constData();
    EXPECT_TRUE(huge.Closed());
    EXPECT_TRUE(huge.Received().startsWith("HTTP/1.1 400")) << huge.Received().left(200).constData();
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(silent.Received().isEmpty());

    // Served after the attacks as before them.
    seller.Read(QStringLiteral("pvdGoods"), goods);
    EXPECT_GT(goods.RecordCount(), 0);
}

} // namespace
