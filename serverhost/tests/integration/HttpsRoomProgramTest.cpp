// The HTTPS port of the real ServerHost on the demo site, spoken to request by request: heads
// whose lines end otherwise than in CR LF (a second request smuggled behind a bare CR), room for
// newcomers while the oldest session that has not logged in is kept busy, such a session bound
// to its address, and sessions of clients that died without logging out, which stop keeping
// their user out once no connection has carried them for the keep-alive period.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"
#include "support/RawHttps.h"

#include "QzQuarvoServer2.h"

#include <dataset/Params.h>
#include <rpc/DataBlock.h>
#include <rpc/Dispatch.h>
#include <rpc/HttpChannel.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace {

QByteArray CreateSessionBlock() {
    TVariantWriter w;
    w.WriteVariant(Variant(QzQuarvoServer2ProgID));
    return TDataBlock::Call(asCreateObject, w.Take()).ToBytes();
}

// A login of `user` with `password` on the session's first object, as the console sends it.
QByteArray LoginBlock(int loginDispId, const QString& user, const QString& password) {
    TParams clientInfo;
    clientInfo.CreateParam(TFieldType::ftString, QStringLiteral("ConnectName"), TParamType::ptInput)
        ->SetAsString(QStringLiteral("CT_CONSOLE"));
    for (const auto& [name, value] :
         {std::pair{"CipherDataPackets", 1}, std::pair{"CompressionDataPackets", 2},
          std::pair{"CipherFiles", 0}, std::pair{"CompressionFiles", 0}})
        clientInfo.CreateParam(TFieldType::ftInteger, QString::fromLatin1(name), TParamType::ptInput)
            ->SetAsInteger(value);
    TVariantWriter w;
    w.WriteInteger(1);
    w.WriteInteger(loginDispId);
    w.WriteInteger(DISPATCH_METHOD);
    w.WriteVariant(Variant(true));
    w.WriteInteger(6);
    w.WriteInteger(0);
    for (int i = 0; i < 3; ++i) // server information, session information, profiles: by reference
        w.WriteVariantRef(Variant());
    w.WriteVariant(PackCallParams(clientInfo));
    w.WriteVariant(Variant(password));
    w.WriteVariant(Variant(user));
    return TDataBlock::Call(asInvoke, w.Take()).ToBytes();
}

class HttpsRoom : public DemoSiteTest {
protected:
    void Start(const QString& main, const QString& socket) {
        if (!main.isEmpty()) site.AddSettings(QStringLiteral("MAIN"), main);
        site.AddSettings(QStringLiteral("Socket Server"), socket);
        port = site.StartOnFreePort(true);
    }
    QString Ca() const { return site.Path(QStringLiteral("Bin/ServerHost.crt")); }
    std::unique_ptr<TRawHttps> Raw(const QString& from = QStringLiteral("127.0.0.1")) const {
        return std::make_unique<TRawHttps>(site.HttpPort(), Ca(), QHostAddress(from));
    }
    // A session that has not logged in: its name.
    QByteArray NewSession() const {
        const TResponse r = Raw()->Post(CreateSessionBlock());
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return r.session;
    }
    // The DISPID of Login, asked of a session made for it and ended in the same request, so that
    // it is not left among the sessions that have not logged in.
    int LoginDispId() const {
        TVariantWriter names;
        names.WriteInteger(1);
        names.WriteInteger(1);
        names.WriteVariant(Variant(QStringLiteral("Login")));
        TVariantWriter free;
        free.WriteInteger(1);
        const TResponse r =
            Raw()->Post(CreateSessionBlock() + TDataBlock::Call(asGetID, names.Take()).ToBytes() +
                        TDataBlock::Call(asFreeObject, free.Take()).ToBytes());
        EXPECT_EQ(r.status, 200) << r.body.constData();
        const std::deque<TDataBlock> blocks = DecodeBlocks(r.body);
        if (blocks.size() != 2) return -1;
        TVariantReader reply(blocks[1].body);
        if (reply.ReadInteger() != S_OK) return -1;
        return reply.ReadInteger();
    }
    // A login of the seller on a line of its own through the HTTPS port: the login's result, and
    // the server's reason in `error` when it refused.
    int HttpLogin(std::shared_ptr<TRpcConnection>& line, QString& error) const {
        THttpChannelSettings c;
        c.url = QUrl(QStringLiteral("https://localhost:%1/scripts/httpsrvr.dll").arg(site.HttpPort()));
        c.tls.caCertificatesFile = Ca();
        TRpcConnectionOptions options;
        options.callTimeoutMs = 300000;
        line = ConnectHttp(c, options);
        SessionClient client(line->CreateObject(QzQuarvoServer2ProgID));
        const int result = client.Login(QStringLiteral("ivanova"), SellerPassword);
        error = client.LastError();
        return result;
    }
};

// A bare CR inside a header value hides a Content-Length from this server that a proxy ending
// lines at a bare CR would see, and so a second request; a bare LF ends lines the other way
// round. Each such head is answered 400 once and the connection closed: the request behind it
// is never served.
TEST_F(HttpsRoom, HeadLinesEndingOtherwiseThanInCrLfAreRefusedAndClosed) {
    Start({}, {});
    const QByteArray smuggled =
        "POST /scripts/httpsrvr.dll HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n";
    const QByteArray length = QByteArray::number(smuggled.size());
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a bare CR in a value",
         "POST / HTTP/1.1\r\nHost: localhost\r\nX-A: a\rContent-Length: " + length + "\r\n\r\n" + smuggled},
        {"a bare CR ending a line",
         "POST / HTTP/1.1\r\nHost: localhost\rContent-Length: " + length + "\r\n\r\n" + smuggled},
        {"a bare LF in the head",
         "POST / HTTP/1.1\r\nHost: localhost\nContent-Length: " + length + "\r\n\r\n" + smuggled},
        {"a head ended by bare LFs",
         "POST / HTTP/1.1\nHost: localhost\nContent-Length: " + length + "\n\n" + smuggled},
    };
    for (const auto& c : cases) {
        auto raw = Raw();
        raw->Send(c.bytes);
        EXPECT_TRUE(raw->Closed()) << c.what;
        EXPECT_TRUE(raw->Received().startsWith("HTTP/1.1 400"))
            << c.what << ": " << raw->Received().constData();
        EXPECT_EQ(raw->Received().count("HTTP/1.1 "), 1) << c.what << ": " << raw->Received().constData();
    }
    // A head whose lines all end in CR LF is served as before.
    auto raw = Raw();
    EXPECT_EQ(raw->Post(CreateSessionBlock()).status, 200);
}

// With the share of sessions not logged in full, the oldest of them is kept busy by a request of
// many wrong logins. Newcomers arriving meanwhile each end the oldest idle one instead and are
// served, none refused; the busy request is answered whole. A session not logged in answers only
// its own address: the same name from another loopback address is refused and leaves it as it is.
TEST_F(HttpsRoom, NewcomersEndTheOldestIdleSessionWhileTheOldestIsBusy) {
    constexpr int Waiting = 6; // 30 sessions, of them 20% not logged in
    constexpr int Newcomers = 12;
    Start(QStringLiteral("LoginPeerAttempts=0"),
          QStringLiteral("MaxConnections=30\nLoggedInShare=80\nMaxConnectionsPerAddress=0\n"
                         "MaxPendingLoginsPerAddress=0\nLoginTimeout=600"));
    const int login = LoginDispId();
    ASSERT_GT(login, 0);
    std::vector<QByteArray> sessions;
    for (int i = 0; i < Waiting; ++i)
        sessions.push_back(NewSession());
    const QByteArray oldest = sessions.front();

    // Bound to its address: another address cannot use its name.
    const TResponse elsewhere =
        Raw(QStringLiteral("127.0.0.2"))
            ->Post(LoginBlock(login, QStringLiteral("guest"), QStringLiteral("x")), oldest);
    EXPECT_EQ(elsewhere.status, 400);
    EXPECT_TRUE(QString::fromUtf8(elsewhere.body).contains(QStringLiteral("начат с другого адреса")))
        << elsewhere.body.constData();

    // Many wrong logins, of names each its own, in one request (within what a stranger may send):
    // the oldest is busy for as long.
    QByteArray guesses;
    int guessCount = 0;
    for (;;) {
        const QByteArray next =
            LoginBlock(login, QStringLiteral("guest-%1").arg(guessCount), QStringLiteral("wrong"));
        if (guesses.size() + next.size() > 60000) break;
        guesses += next;
        ++guessCount;
    }
    // Request after request on one connection until the newcomers are done: the oldest is idle
    // only for the moments between them.
    std::atomic<bool> stop{false};
    TResponse busy;
    int busyRequests = 0;
    std::thread guesser([&] {
        auto line = Raw(); // its socket lives on this thread
        do {
            busy = line->Post(guesses, oldest);
            ++busyRequests;
        } while (!stop && busy.status == 200);
    });
    QThread::msleep(200); // its first request is in and its logins begin
    int refused = 0;
    QStringList refusals;
    for (int i = 0; i < Newcomers; ++i) {
        const TResponse r = Raw()->Post(CreateSessionBlock());
        if (r.status != 200) {
            ++refused;
            refusals << QString::fromUtf8(r.body);
        }
    }
    stop = true;
    guesser.join();
    EXPECT_EQ(refused, 0) << refusals.join(u'\n').toStdString();
    // Answered whole, one reply per login, while it was not ended; ended only when idle.
    if (busy.status == 200)
        EXPECT_EQ(int(DecodeBlocks(busy.body).size()), guessCount);
    else
        EXPECT_EQ(busy.status, 410) << busy.body.constData();
    EXPECT_GT(busyRequests, 0);
    // The oldest idle ones went, the oldest in the middle of its request did not.
    const TResponse second =
        Raw()->Post(LoginBlock(login, QStringLiteral("guest"), QStringLiteral("x")), sessions[1]);
    EXPECT_EQ(second.status, 410) << second.body.constData();
}

// A seller whose clients die without logging out: with MaxSessionsPerUser=2 a third login is
// refused while the two dead sessions could still be alive; once no connection has carried them
// for the keep-alive period (a quarter of ForceDisconnectTimeout=1, 15 s) they no longer count
// and she logs in, long before their idle time-out would end them.
TEST_F(HttpsRoom, SessionsLeftWithoutLogoutStopCountingOnceTheirConnectionIsGone) {
    Start(QStringLiteral("ForceDisconnectTimeout=1"),
          QStringLiteral("MaxSessionsPerUser=2\nMaxConnectionsPerAddress=0\nMaxPendingLoginsPerAddress=0"));
    const int login = LoginDispId();
    ASSERT_GT(login, 0);
    for (int i = 0; i < 2; ++i) {
        auto raw = Raw();
        const TResponse made = raw->Post(CreateSessionBlock());
        ASSERT_EQ(made.status, 200);
        const TResponse logged =
            raw->Post(LoginBlock(login, QStringLiteral("ivanova"), SellerPassword), made.session);
        ASSERT_EQ(logged.status, 200) << logged.body.constData();
        const std::deque<TDataBlock> replies = DecodeBlocks(logged.body);
        TVariantReader reply(replies.front().body);
        ASSERT_EQ(reply.ReadInteger(), S_OK);
        for (int k = 0; k < 3; ++k) // the by-reference arguments
            reply.ReadVariant();
        ASSERT_EQ(reply.ReadVariant().ToInt(), 0) << "login " << i;
    } // the client dies: its connection closes without a Logout
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<TRpcConnection> third;
    QString refusal;
    EXPECT_NE(HttpLogin(third, refusal), 0) << "a third session while two could still be alive";
    EXPECT_TRUE(refusal.contains(QStringLiteral("уже открыто наибольшее число сеансов (2)")))
        << refusal.toStdString();
    std::shared_ptr<TRpcConnection> line;
    bool in = false;
    while (!in && clock.elapsed() < 60000) {
        QThread::msleep(2000);
        in = HttpLogin(line, refusal) == 0;
    }
    EXPECT_TRUE(in) << refusal.toStdString();
    EXPECT_GT(clock.elapsed(), 10000) << "counted out before the keep-alive period";
}

} // namespace
