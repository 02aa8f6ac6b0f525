// Each kind of server description connects to a real listener on a loopback port, creates the
// session object by its class and answers late-bound and provider calls: DCOM descriptions over
// the socket channel, socket descriptions to their host and port, HTTP descriptions to their
// address; with TLS checked against a throw-away authority, and plain where the description
// says so.

#include "dataclient/QzDBClient.h"
#include "support/ServersFixture.h"
#include "support/ThrowAwayCertificate.h"

#include <rpc/HttpChannel.h>
#include <rpc/SocketServer.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// QCoreApplication keeps referring to argc and argv for as long as it lives, so they are static
// like the application and are set up before it. The first call makes the application and later
// calls return the same one.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "dataclient_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The session is a reference to the broker entry, not an object of the fixture, so its state
// outlives a single test. That is why TearDown disconnects it. The registry, by contrast, is new
// for each test and is filled in SetUp before any listener uses it.
struct ConnectionKinds : ::testing::Test {
    static TThrowAwayCertificate* cert;
    TRpcClassRegistry registry;
    TServersFile file;
    TIntrConnectionBroker& session = *GetBrokerEntry();

    // The certificate is static because each test gets a new fixture object, while one authority
    // serves the whole suite.
    static void SetUpTestSuite() {
        App();
        cert = new TThrowAwayCertificate;
    }
    static void TearDownTestSuite() {
        CloseServerConnections();
        delete cert;
        cert = nullptr;
    }
    void SetUp() override { RegisterSessionStandIn(registry); }
    void TearDown() override { session.SetConnected(false); }

    // Opens a listener on the loopback address. Port 0 lets the system choose a free one, so
    // callers must ask server->Port() for the real number and write it into their description. The
    // settings point at the fixture's registry, which outlives the server that a test holds
    // locally.
    std::unique_ptr<TRpcSocketServer> Listen(bool tls, bool http = false) {
        TRpcServerSettings s;
        s.address = QHostAddress::LocalHost;
        s.port = 0;
        s.http = http;
        s.classes = &registry;
        s.tls.plain = !tls;
        if (tls) {
            s.tls.certificateFile = cert->certificateFile;
            s.tls.privateKeyFile = cert->privateKeyFile;
        }
        auto server = std::make_unique<TRpcSocketServer>(s);
        server->Open();
        return server;
    }

    // Connects the session, calls the stand-in both ways and disconnects again.
    void ExpectCallsThrough(const TRpcSocketServer& server) {
        ASSERT_FALSE(session.GetConnected());
        EXPECT_TRUE(session.GetAppServer().IsNull());
        session.GetDispatchConnection().SetConnected(true);
        ASSERT_TRUE(session.GetConnected());
        auto object = session.GetAppServer().ToInterface<IDispatch>();
        ASSERT_TRUE(object);
        // The two calls go by method name through IDispatch. Echo sends Cyrillic text, so a wrong
        // encoding on either way would show.
        EXPECT_EQ(DispatchCall(*object, Q("Add"), {TDispArg(Variant(40)), TDispArg(Variant(2))}).ToInt(), 42);
        EXPECT_EQ(DispatchCall(*object, Q("Echo"), {TDispArg(Variant(Q("Привет")))}).ToString(), Q("Привет"));
        // The second way in: the provider interface of the same session object, without a call by
        // name.
        const Variant names = session.GetServer()->AS_GetProviderNames();
        ASSERT_EQ(names.ElementCount(), 2);
        EXPECT_EQ(names.GetElement(1).ToString(), Q("pvdTwo"));
        // A form's broker sees the same session.
        TQzConnectionBroker form;
        EXPECT_TRUE(form.GetConnected());
        // The reference is given up while the connection still stands, so none held here outlives
        // it.
        object.reset();
        session.SetConnected(false);
        EXPECT_FALSE(session.GetConnected());
        EXPECT_TRUE(session.GetAppServer().IsNull());
        (void)server;
    }
};
TThrowAwayCertificate* ConnectionKinds::cert = nullptr;

TEST_F(ConnectionKinds, DCOMDescriptionsReachTheMachinesSocketListenerOverTLS) {
    auto server = Listen(true);
    file.Write({Q("[DCOM]"), Q("ConnectionType=0"), Q("ComputerName=localhost"),
                Q("TlsCaFile=") + cert->certificateFile});
    // The DCOM description has no port, so the listener's port is set on the connection itself.
    // Choosing the section afterwards must leave that port alone.
    DCOMConnection().SetPort(server->Port());
    session.SetIniSection(Q("DCOM"));
    EXPECT_EQ(DCOMConnection().ChannelSettings().host, Q("localhost"));
    ExpectCallsThrough(*server);

    // Without the description's authority the server's certificate is not trusted.
    file.Write({Q("[DCOM2]"), Q("ComputerName=localhost")});
    session.SetIniSection(Q("DCOM2"));
    // The listener is still open, so this connection has a peer and is meant to fail over the
    // certificate.
    EXPECT_THROW(session.GetDispatchConnection().SetConnected(true), ERpcConnectionError);
    EXPECT_FALSE(session.GetConnected());
}

// Both listeners run at once on different ports, and one after the other is reached just by
// changing the section.
TEST_F(ConnectionKinds, SocketDescriptionsReachTheirHostAndPortPlainOrOverTLS) {
    auto plain = Listen(false);
    auto secure = Listen(true);
    file.Write({Q("[Plain]"), Q("ConnectionType=2"), Q("Host=127.0.0.1"),
                Q("Port=") + QString::number(plain->Port()), Q("TlsPlain=1"), Q("[Secure]"),
                Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=") + QString::number(secure->Port()),
                Q("TlsCaFile=") + cert->certificateFile, Q("[PlainToTls]"), Q("ConnectionType=2"),
                Q("Host=localhost"), Q("Port=") + QString::number(secure->Port())});
    session.SetIniSection(Q("Plain"));
    ExpectCallsThrough(*plain);
    session.SetIniSection(Q("Secure"));
    ExpectCallsThrough(*secure);

    // Choosing another description while connected closes the session first.
    session.GetDispatchConnection().SetConnected(true);
    ASSERT_TRUE(session.GetConnected());
    // Both sections are of type 2 and use the same connection object, so comparing the types would
    // not reveal the change. The change of section itself has to close the connection.
    session.SetIniSection(Q("Plain"));
    EXPECT_FALSE(SocketConnection().Connected());
    EXPECT_TRUE(SocketConnection().AppServer().IsNull());

    // TLS is on unless the description says otherwise: a client that trusts nobody stops.
    session.SetIniSection(Q("PlainToTls"));
    // This section has neither TlsPlain nor TlsCaFile.
    EXPECT_THROW(session.GetDispatchConnection().SetConnected(true), ERpcConnectionError);
}

TEST_F(ConnectionKinds, HttpDescriptionsPostToTheirAddress) {
    auto https = Listen(true, true);
    auto http = Listen(false, true);
    const QString path = Q("/scripts/httpsrvr.dll");
    file.Write({Q("[Web]"), Q("ConnectionType=1"),
                Q("URL=https://localhost:%1%2").arg(https->Port()).arg(path), Q("UserName=web"),
                Q("Password=секрет"), Q("TlsCaFile=") + cert->certificateFile, Q("[WebPlain]"),
                Q("ConnectionType=1"), Q("URL=http://127.0.0.1:%1%2").arg(http->Port()).arg(path),
                Q("TlsPlain=1"), Q("[WebUnsafe]"), Q("ConnectionType=1"),
                Q("URL=http://127.0.0.1:%1%2").arg(http->Port()).arg(path)});
    session.SetIniSection(Q("Web"));
    ExpectCallsThrough(*https);
    session.SetIniSection(Q("WebPlain"));
    ExpectCallsThrough(*http);
    // A plain address needs the description's consent.
    session.SetIniSection(Q("WebUnsafe"));
    // The address is the one that has just answered under WebPlain. Only the TlsPlain line is
    // missing here, so the refusal comes from the client's own rule.
    EXPECT_THROW(session.GetDispatchConnection().SetConnected(true), ERpcConnectionError);
}

TEST_F(ConnectionKinds, TheHttpUserAndPasswordOfTheDescriptionGoWithTheRequest) {
    // A listener on a thread of its own (the channel waits for its answer on the calling thread)
    // that only records the request head and refuses it.
    std::promise<quint16> listening;
    // Written by the peer thread and read here only after the join, so it needs no lock.
    QByteArray head;
    std::thread peerThread([&] {
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost)) {
            // The promise must be kept on this path too, or the test would wait for the port
            // forever.
            listening.set_value(0);
            return;
        }
        // The port is handed over once the listener is listening, so the client cannot come too
        // early.
        listening.set_value(listener.serverPort());
        // All waits of this thread have a time limit, so the join below returns even if no client
        // ever comes.
        if (!listener.waitForNewConnection(30000)) return;
        QTcpSocket* peer = listener.nextPendingConnection();
        // The head may arrive in pieces; an empty line marks its end.
        while (!head.contains("\r\n\r\n") && peer->waitForReadyRead(30000))
            head += peer->readAll();
        // An empty body and a closed connection make the answer complete, so the client can report
        // the refusal at once.
        peer->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        peer->waitForBytesWritten(5000);
        peer->disconnectFromHost();
        if (peer->state() != QAbstractSocket::UnconnectedState) peer->waitForDisconnected(5000);
    });
    const quint16 port = listening.get_future().get();
    if (port == 0) {
        // FAIL returns from the test, and destroying a thread that has not been joined would end
        // the whole program.
        peerThread.join();
        FAIL() << "no loopback port to listen on";
    }
    file.Write({Q("[Web]"), Q("ConnectionType=1"),
                Q("URL=http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port),
                Q("UserName=web"), Q("Password=секрет"), Q("TlsPlain=1")});
    session.SetIniSection(Q("Web"));
    bool refused = false;
    try {
        session.GetDispatchConnection().SetConnected(true);
    } catch (const ERpcConnectionError& e) {
        refused = true;
        // The message may end up before the user or in a log, so it must not contain the password.
        EXPECT_FALSE(e.Message().contains(Q("секрет")));
    }
    peerThread.join();
    EXPECT_TRUE(refused);
    // Basic authentication sends user and password joined by a colon, in Base64. The text is taken
    // as UTF-8 first, which matters for the Cyrillic password.
    const QByteArray expected = "Authorization: Basic " + Q("web:секрет").toUtf8().toBase64();
    EXPECT_TRUE(head.contains(expected)) << head.constData();
    EXPECT_FALSE(session.GetConnected());
}

TEST_F(ConnectionKinds, AServerThatIsNotThereLeavesTheSessionOffline) {
    auto server = Listen(false);
    const quint16 port = server->Port();
    // Opening a listener and closing it again yields a port number on which nobody is listening
    // any more.
    server.reset();
    file.Write({Q("[Gone]"), Q("ConnectionType=2"), Q("Host=127.0.0.1"), Q("Port=") + QString::number(port),
                Q("TlsPlain=1")});
    session.SetIniSection(Q("Gone"));
    EXPECT_THROW(session.GetDispatchConnection().SetConnected(true), ERpcConnectionError);
    EXPECT_FALSE(session.GetConnected());
    // After the failure the session must hold no server interface at all.
    EXPECT_EQ(session.GetServer(), nullptr);
}

} // namespace
