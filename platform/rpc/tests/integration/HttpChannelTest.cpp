// The HTTP channel against a real listener on loopback: the same blocks in POST requests, the
// session that keeps a client's objects between requests, HTTPS with a throw-away certificate.

#include "rpc/HttpChannel.h"
#include "rpc/DataBlock.h"
#include "rpc/Dispatch.h"
#include "rpc/SocketServer.h"
#include "support/Loopback.h"
#include "support/TestObjects.h"
#include "support/ThrowAwayCertificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The HTTP client runs its requests in a local event loop, which needs an application object.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "pf_rpc_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Http : ::testing::Test {
    static TThrowAwayCertificate* cert;
    TRpcClassRegistry registry;

    static void SetUpTestSuite() {
        App();
        cert = new TThrowAwayCertificate;
    }
    static void TearDownTestSuite() {
        delete cert;
        cert = nullptr;
    }
    void SetUp() override { RegisterTestClasses(registry); }

    TRpcServerSettings Server(bool tls) {
        TRpcServerSettings s;
        s.address = QHostAddress::LocalHost;
        s.port = 0;
        s.http = true;
        s.classes = &registry;
        s.tls.plain = !tls;
        if (tls) {
            s.tls.certificateFile = cert->certificateFile;
            s.tls.privateKeyFile = cert->privateKeyFile;
        }
        return s;
    }
    static THttpChannelSettings Client(const QString& scheme, quint16 port) {
        THttpChannelSettings c;
        c.url = QUrl(QStringLiteral("%1://127.0.0.1:%2/scripts/httpsrvr.dll").arg(scheme).arg(port));
        if (scheme == QLatin1String("http"))
            c.tls.plain = true;
        else
            c.tls.caCertificatesFile = cert->certificateFile;
        return c;
    }
};
TThrowAwayCertificate* Http::cert = nullptr;

TEST_F(Http, CallsWithReferencesAndFailuresTravelInPostRequests) {
    TRpcSocketServer server(Server(false));
    server.Open();
    const int live = gLiveCalcs;
    auto client = ConnectHttp(Client(QStringLiteral("http"), server.Port()));
    {
        auto calc = client->CreateObject(Q("test.Calc"));
        auto second = client->CreateObject(Q("test.Calc"));
        std::vector<TDispArg> args{TDispArg::ByRef(Variant(5)), TDispArg::ByRef(Variant(6)),
                                   TDispArg(Variant(1))};
        DispatchCall(*calc, Q("Swap"), args);
        EXPECT_EQ(args[0].value.ToInt(), 6);
        EXPECT_EQ(args[1].value.ToInt(), 5);
        DispatchPut(*calc, Q("Name"), Variant(Q("по HTTP")));
        // The session kept the object between requests.
        EXPECT_EQ(DispatchGet(*calc, Q("Name")).ToString(), Q("по HTTP"));
        try {
            DispatchCall(*second, Q("Fail"));
            FAIL();
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), Q("Ошибка в методе сервера"));
        }
        EXPECT_EQ(gLiveCalcs, live + 2);
    }
    // The releases ride along with the next request; the session ends with its last object.
    EXPECT_EQ(client->GetServerList(), QStringList{Q("test.Calc")});
    EXPECT_EQ(gLiveCalcs, live);
}

TEST_F(Http, HttpsWithATrustedCertificateAndPlainHttpOnlyWhenTheSettingsSaySo) {
    TRpcSocketServer server(Server(true));
    server.Open();
    auto client = ConnectHttp(Client(QStringLiteral("https"), server.Port()));
    auto calc = client->CreateObject(Q("test.Calc"));
    EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(20)), TDispArg(Variant(22))}).ToInt(), 42);

    THttpChannelSettings untrusted = Client(QStringLiteral("https"), server.Port());
    untrusted.tls.caCertificatesFile.clear();
    EXPECT_THROW(ConnectHttp(untrusted)->GetServerList(), ERpcConnectionError);

    THttpChannelSettings plain = Client(QStringLiteral("http"), server.Port());
    plain.tls.plain = false;
    EXPECT_THROW(ConnectHttp(plain), ERpcConnectionError);
}

TEST_F(Http, ASlowAnswerTimesOutAndBadRequestsAreRefused) {
    TRpcSocketServer server(Server(false));
    server.Open();
    TRpcConnectionOptions quick;
    quick.callTimeoutMs = 300;
    auto client = ConnectHttp(Client(QStringLiteral("http"), server.Port()), quick);
    auto calc = client->CreateObject(Q("test.Calc"));
    EXPECT_THROW(DispatchCall(*calc, Q("Sleep"), {TDispArg(Variant(1500))}), ERpcTimeoutError);
    EXPECT_FALSE(client->IsConnected());

    // Requests that are not POSTs of whole blocks.
    const struct {
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"GET /scripts/httpsrvr.dll HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
        {"POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\nabcdef", "HTTP/1.1 400"},
        {"POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "HTTP/1.1 400"},
        {"POST / HTTP/1.1\r\nX-Vorna-Session: 00ff\r\nContent-Length: 8\r\n\r\n" +
             QByteArray::fromHex("10da000000000000"),
         "HTTP/1.1 400"},
    };
    // Two requests sent at once are both answered.
    {
        const QByteArray servers = TDataBlock::Call(asGetServers).ToBytes();
        const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 8\r\n\r\n" + servers;
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(raw.waitForConnected(2000));
        raw.write(post + post);
        QByteArray answer;
        while (answer.count("HTTP/1.1 200") < 2 && raw.waitForReadyRead(2000))
            answer += raw.readAll();
        EXPECT_EQ(answer.count("HTTP/1.1 200"), 2) << answer.toStdString();
    }
    for (const auto& c : cases) {
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(raw.waitForConnected(2000));
        raw.write(c.request);
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && raw.waitForReadyRead(2000))
            answer += raw.readAll();
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.toStdString();
    }
}

// A head that two readers could take for two different bodies is refused with 400 and the
// connection closed, so that what follows it on the line is never read as a request of its own.
TEST_F(Http, AHeadMustGiveOneBodyLengthInDigits) {
    TRpcSocketServer server(Server(false));
    server.Open();
    const QByteArray servers = TDataBlock::Call(asGetServers).ToBytes();
    const QByteArray smuggled = "POST / HTTP/1.1\r\nContent-Length: 8\r\n\r\n" + servers;
    const struct {
        const char* what;
        QByteArray head;
    } cases[] = {
        {"two differing lengths", "Content-Length: 8\r\nContent-Length: 0\r\n"},
        {"the same length twice", "Content-Length: 8\r\nContent-Length: 8\r\n"},
        {"a signed length", "Content-Length: +8\r\n"},
        {"two lengths in one line", "Content-Length: 8, 8\r\n"},
        {"a hexadecimal length", "Content-Length: 0x8\r\n"},
        {"an empty length", "Content-Length:\r\n"},
        {"a blank before the colon", "Content-Length : 8\r\n"},
        {"a folded line", "X-Note: a\r\n Content-Length: 0\r\nContent-Length: 8\r\n"},
        {"a chunked body", "Transfer-Encoding: chunked\r\n"},
        {"chunked beside a length", "Content-Length: 8\r\nTransfer-Encoding: chunked\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(raw.waitForConnected(2000));
        raw.write("POST / HTTP/1.1\r\n" + c.head + "\r\n" + servers + smuggled);
        QByteArray answer;
        while (raw.state() == QAbstractSocket::ConnectedState && raw.waitForReadyRead(3000))
            answer += raw.readAll();
        answer += raw.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.toStdString();
        EXPECT_FALSE(answer.contains("HTTP/1.1 200")) << "the request behind it was served";
        EXPECT_NE(raw.state(), QAbstractSocket::ConnectedState) << "the connection stays open";
    }
    // The strict reading still serves a plain length, leading zeros and blanks after the colon.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write("POST / HTTP/1.1\r\nContent-Length:   008 \r\n\r\n" + servers);
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && raw.waitForReadyRead(2000))
        answer += raw.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
}

// HTTP sessions of one address are held to its caps as connections are, the busy answer reaching
// the client; a session that logs in frees its place; a session the server ends is gone for the
// next request.
TEST_F(Http, SessionsOfAnAddressAreCappedAndEndWithTheServersSession) {
    TRpcServerSettings settings = Server(false);
    settings.classes = &TestClasses();
    settings.peerLimits = std::make_shared<TRpcPeerLimits>(0, 1);
    TRpcSocketServer server(settings);
    server.Open();
    auto first = ConnectHttp(Client(QStringLiteral("http"), server.Port()));
    auto session = first->CreateObject(QStringLiteral("test.Session"));
    auto second = ConnectHttp(Client(QStringLiteral("http"), server.Port()));
    try {
        second->CreateObject(QStringLiteral("test.Session"));
        ADD_FAILURE() << "a second session waiting for a login was made";
    } catch (const ERpcError& e) {
        EXPECT_TRUE(e.Message().contains(PeerBusyText(QHostAddress::LocalHost, true, 1))) << e.what();
    }
    DispatchCall(*session, QStringLiteral("Login"));
    second = ConnectHttp(Client(QStringLiteral("http"), server.Port()));
    auto other = second->CreateObject(QStringLiteral("test.Session"));
    EXPECT_EQ(DispatchCall(*other, QStringLiteral("Echo"), {TDispArg(Variant(5))}).ToInt(), 5);

    DispatchCall(*session, QStringLiteral("End"));
    try {
        DispatchCall(*session, QStringLiteral("Echo"), {TDispArg(Variant(7))});
        ADD_FAILURE() << "the session outlived the end of its object's";
    } catch (const ERpcSessionEnded& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Сеанс связи с сервером завершён"));
    }
    EXPECT_TRUE(first->EndedByServer());
    EXPECT_FALSE(first->IsConnected());
}

// The reason the server gave for ending a session reaches its client at the next request, also
// once the server has let the session go meanwhile.
TEST_F(Http, TheClientOfAnEndedSessionIsToldWhy) {
    TRpcServerSettings settings = Server(false);
    settings.classes = &TestClasses();
    TRpcSocketServer server(settings);
    server.Open();
    const QString reason = QStringLiteral("Сеанс завершен администратором");
    for (const bool letGo : {false, true}) {
        auto line = ConnectHttp(Client(QStringLiteral("http"), server.Port()));
        auto session = line->CreateObject(QStringLiteral("test.Session"));
        DispatchCall(*session, QStringLiteral("Login"));
        DispatchCall(*session, QStringLiteral("End"), {TDispArg(Variant(reason))});
        if (letGo) QThread::msleep(800); // the listener's expiry passes meanwhile
        EXPECT_FALSE(line->EndedByServer()) << "HTTP tells nobody unasked";
        try {
            DispatchCall(*session, QStringLiteral("Echo"), {TDispArg(Variant(7))});
            ADD_FAILURE() << "the session outlived the end of its object's";
        } catch (const ERpcSessionEnded& e) {
            EXPECT_EQ(e.Message(), reason) << letGo;
        }
        EXPECT_TRUE(line->EndedByServer());
        EXPECT_EQ(line->EndReason(), reason);
    }
}

// Clients that stall over HTTPS, each at another point: before the TLS handshake, after it
// without a word, in the middle of a request's head and of its body. Each is dropped at its own
// deadline, and another client is served all the while.
TEST_F(Http, StalledHttpsClientsAreDroppedOnTimeWhileAnotherIsServed) {
    using namespace std::chrono_literals;
    TRpcServerSettings settings = Server(true);
    settings.handshakeTimeoutMs = 3000;
    settings.loginIdleTimeout = 3000ms;
    settings.requestTimeout = 3000ms;
    TRpcSocketServer server(settings);
    server.Open();

    QTcpSocket noHandshake;
    noHandshake.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(noHandshake.waitForConnected(5000));
    const auto encrypted = [&] {
        auto socket = std::make_unique<QSslSocket>();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.Port());
        EXPECT_TRUE(socket->waitForEncrypted(5000)) << socket->errorString().toStdString();
        return socket;
    };
    const auto send = [](QSslSocket& socket, const QByteArray& bytes) {
        socket.write(bytes);
        while (socket.encryptedBytesToWrite() + socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
    };
    auto silent = encrypted();
    auto halfHead = encrypted();
    send(*halfHead, "POST / HTTP/1.1\r\nContent-Len");
    auto halfBody = encrypted();
    send(*halfBody, "POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, '\1'));
    QElapsedTimer stalled;
    stalled.start();

    // Served meanwhile: every call answered while the stalled clients still hold their
    // connections (the client's event loop sees them closed as it waits for its answers).
    auto client = ConnectHttp(Client(QStringLiteral("https"), server.Port()));
    auto calc = client->CreateObject(Q("test.Calc"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(i)), TDispArg(Variant(1))}).ToInt(), i + 1);
    const std::vector<QAbstractSocket*> stalledSockets{&noHandshake, silent.get(), halfHead.get(), halfBody.get()};
    for (QAbstractSocket* socket : stalledSockets)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState) << "the served client waited for the stalled ones";

    const auto closedAt = [&](QAbstractSocket& socket) {
        if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(30000);
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
        return stalled.elapsed();
    };
    for (QAbstractSocket* socket : stalledSockets) {
        const qint64 at = closedAt(*socket);
        EXPECT_GE(at, 2000) << "dropped long before its deadline";
        EXPECT_LT(at, 15000) << "not dropped on time";
    }
    // The stalled requests are told why.
    EXPECT_TRUE(halfHead->readAll().startsWith("HTTP/1.1 400"));
    EXPECT_TRUE(halfBody->readAll().startsWith("HTTP/1.1 400"));
    // And the server serves on. A new session: the first one, never logged in, may have passed its
    // short idle time-out while the stalled clients were waited for.
    auto again = ConnectHttp(Client(QStringLiteral("https"), server.Port()));
    auto after = again->CreateObject(Q("test.Calc"));
    EXPECT_EQ(DispatchCall(*after, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(2))}).ToInt(), 4);
}

// A session that logs in is held to the long idle time-out, though it was made under the short
// one; logged out again, the short one holds again. Strangers made alongside go on time.
TEST_F(Http, ASessionsIdleTimeOutFollowsItsLogin) {
    using namespace std::chrono_literals;
    TRpcServerSettings settings = Server(false);
    settings.classes = &TestClasses();
    settings.loginIdleTimeout = 300ms;
    settings.idleTimeout = 1h;
    TRpcSocketServer server(settings);
    server.Open();
    const int live = gLiveCalcs;
    auto member = ConnectHttp(Client(QStringLiteral("http"), server.Port()));
    auto session = member->CreateObject(QStringLiteral("test.Session"));
    auto held = member->CreateObject(QStringLiteral("test.Calc"));
    DispatchCall(*session, QStringLiteral("Login"));
    std::vector<std::shared_ptr<TRpcConnection>> strangers;
    std::vector<std::shared_ptr<IDispatch>> objects;
    for (int i = 0; i < 30; ++i) {
        strangers.push_back(ConnectHttp(Client(QStringLiteral("http"), server.Port())));
        objects.push_back(strangers.back()->CreateObject(QStringLiteral("test.Calc")));
    }
    EXPECT_TRUE(WaitFor([&] { return gLiveCalcs == live + 1; })) << "the strangers' sessions stayed";
    QThread::msleep(600); // twice the short time-out, with the member silent
    EXPECT_EQ(DispatchCall(*held, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}).ToInt(), 2);

    DispatchCall(*session, QStringLiteral("Logout"));
    EXPECT_TRUE(WaitFor([&] { return gLiveCalcs == live; })) << "the logged-out session stayed";
    objects.clear();
    strangers.clear();
}

// A client that closes its channel frees its session's objects at once, not at the end of the
// session's idle time-out.
TEST_F(Http, AClosingClientsSessionGoesAtOnce) {
    TRpcServerSettings settings = Server(true);
    settings.classes = &TestClasses();
    TRpcSocketServer server(settings);
    server.Open();
    const int live = gLiveCalcs;
    auto client = ConnectHttp(Client(QStringLiteral("https"), server.Port()));
    auto session = client->CreateObject(QStringLiteral("test.Session"));
    DispatchCall(*session, QStringLiteral("Login"));
    auto calc = client->CreateObject(Q("test.Calc"));
    EXPECT_EQ(gLiveCalcs, live + 1);
    calc.reset();
    session.reset();
    client->Close();
    EXPECT_EQ(gLiveCalcs, live);
}

} // namespace
