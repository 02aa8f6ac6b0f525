// A real listener on a loopback port with clients over TCP: by-reference arguments, failures,
// time-outs on both sides, a thread per client, disconnects, corrupt bytes, and TLS with a
// throw-away certificate.

#include "rpc/SocketServer.h"
#include "rpc/SelfSignedCertificate.h"
#include "support/Loopback.h"
#include "support/TestObjects.h"
#include "support/ThrowAwayCertificate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// One client goes through the listener's ordinary work in turn: the class list, an object,
// by-reference arguments, a large value and a failing member. The callbacks count its arrival and
// departure, and the inner block ends its life so that the departure can be checked while the
// server still runs.
TEST(SocketServer, ServesCallsWithReferencesAndFailuresOverLoopback) {
    TRpcServerSettings settings = PlainServer();
    // A client that has not logged in is held to maxLoginBlockBody. Raising it to the general
    // limit lets the 3 MB array below through without a login.
    settings.maxLoginBlockBody = settings.maxBlockBody; // the test objects know no login
    TRpcSocketServer server(settings);
    std::atomic<int> connected{0}, disconnected{0};
    server.onClientConnected = [&](const TRpcClientInfo&) { ++connected; };
    server.onClientDisconnected = [&](const TRpcClientInfo&) { ++disconnected; };
    server.Open();
    // The clients dial whatever Port() reports once the listener is open, so a zero here would
    // make the rest pointless and the test stops.
    ASSERT_NE(server.Port(), 0);
    {
        auto client = ConnectSocket(PlainClient(server.Port()));
        EXPECT_EQ(client->GetServerList(), (QStringList{Q("test.Calc"), Q("test.Session")}));
        auto calc = client->CreateObject(Q("test.Calc"));
        // The arguments live in a named vector because the call writes the new values back into
        // it. Swap exchanges the first two and multiplies them by the third: 3 and 4 with 2 come
        // back as 4 * 2 = 8 and 3 * 2 = 6.
        std::vector<TDispArg> args{TDispArg::ByRef(Variant(3)), TDispArg::ByRef(Variant(4)),
                                   TDispArg(Variant(2))};
        EXPECT_TRUE(DispatchCall(*calc, Q("Swap"), args).ToBool());
        EXPECT_EQ(args[0].value.ToInt(), 8);
        EXPECT_EQ(args[1].value.ToInt(), 6);
        // A large byte array crosses whole.
        QByteArray big(3 * 1024 * 1024, '\0');
        // Since 7 and 256 share no factor, i * 7 cut to a char runs through all 256 byte values
        // before it repeats, so zeros and high bytes are part of what has to come back unchanged.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        EXPECT_EQ(DispatchCall(*calc, Q("Echo"), {TDispArg(Variant::FromBytes(big))}).Bytes(), big);
        // The member's failure must arrive as an exception of its own type carrying the server's
        // text. FAIL() leaves the test if the call returns normally.
        try {
            DispatchCall(*calc, Q("Fail"));
            FAIL();
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), Q("Ошибка в методе сервера"));
        }
        // Taken after the failed call: a member that throws costs the client neither its
        // connection nor its place in the list.
        const auto clients = server.Clients();
        ASSERT_EQ(clients.size(), 1u);
        EXPECT_EQ(clients[0].peerAddress, QHostAddress(QHostAddress::LocalHost));
        EXPECT_EQ(clients[0].localPort, server.Port());
        EXPECT_EQ(connected, 1);
    }
    // The client went out of scope above, but the server notices that in its own time, hence the
    // wait.
    EXPECT_TRUE(WaitFor([&] { return disconnected == 1; }));
    // Read without waiting, so a client must already be off the list when onClientDisconnected is
    // called for it.
    EXPECT_TRUE(server.Clients().empty());
}

// Two time-outs are tried one after the other: first the client's own limit on a call, while the
// server is stuck in Hold, then the server's limit on a client that sends nothing. The disconnect
// counter separates the stages, 1 after the first and 2 after the second.
TEST(SocketServer, AClientGivesUpOnASlowCallAndTheServerDropsASilentClient) {
    TRpcServerSettings settings = PlainServer();
    settings.idleTimeout = std::chrono::milliseconds(400);
    TRpcSocketServer server(settings);
    std::atomic<int> disconnected{0};
    server.onClientDisconnected = [&](const TRpcClientInfo&) { ++disconnected; };
    server.Open();

    // The short call limit belongs to this one connection; the silent client further down is made
    // with the default options.
    TRpcConnectionOptions quick;
    quick.callTimeoutMs = 200;
    auto client = ConnectSocket(PlainClient(server.Port()), quick);
    auto calc = client->CreateObject(Q("test.Calc"));
    // Must be cleared before the call, or Hold could return at once and no time-out would occur.
    gReleaseHeld = false;
    // Hold cannot answer before the test releases it: the client gave up on its own.
    EXPECT_THROW(DispatchCall(*calc, Q("Hold")), ERpcTimeoutError);
    // A late answer would belong to the next call: the connection is closed instead.
    EXPECT_FALSE(client->IsConnected());
    // The failure is now a connection error, not a time-out: the call is refused on a closed line
    // and does not wait another 200 ms.
    EXPECT_THROW(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}),
                 ERpcConnectionError);

    // The server side ends once the slow member returns and its answer finds no client.
    gReleaseHeld = true;
    EXPECT_TRUE(WaitFor([&] { return disconnected == 1; }));

    // A client that stays silent longer than the idle time-out is dropped with its objects.
    const int live = gLiveCalcs;
    auto silent = ConnectSocket(PlainClient(server.Port()));
    auto held = silent->CreateObject(Q("test.Calc"));
    EXPECT_EQ(gLiveCalcs, live + 1);
    EXPECT_TRUE(WaitFor([&] { return disconnected == 2; }));
    // Checked with no further wait: the server has to release a client's objects before it reports
    // the client as disconnected.
    EXPECT_EQ(gLiveCalcs, live);
    EXPECT_THROW(DispatchCall(*held, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}),
                 ERpcConnectionError);
}

TEST(SocketServer, EachClientIsServedOnAThreadOfItsOwn) {
    TRpcSocketServer server(PlainServer());
    server.Open();
    // Each worker writes only the elements at its own index, and the test reads them after both
    // joins, so the arrays need no lock.
    qint64 ids[2] = {0, 0};
    bool met[2] = {false, false};
    gMet = 0;
    std::thread workers[2];
    for (int i = 0; i < 2; ++i)
        workers[i] = std::thread([&, i] {
            auto client = ConnectSocket(PlainClient(server.Port()));
            auto calc = client->CreateObject(Q("test.Calc"));
            // Both calls are inside the server at once, or neither returns true.
            met[i] = DispatchCall(*calc, Q("Meet"), {TDispArg(Variant(2))}).ToBool();
            ids[i] = DispatchCall(*calc, Q("ThreadId")).ToInt64();
        });
    for (auto& w : workers)
        w.join();
    EXPECT_TRUE(met[0] && met[1]);
    // Zero is the starting value, so anything else shows that the worker got an answer.
    EXPECT_NE(ids[0], 0);
    // A system may reuse the id of a finished thread. The comparison still holds because Meet had
    // both connections alive inside the server at the same moment.
    EXPECT_NE(ids[0], ids[1]);
}

// Three connections share the listener: one is dropped by the server, one sends a damaged block,
// and the kept one must still be served at the end. The error list is filled through a callback
// from the server's side, so each access takes the lock.
TEST(SocketServer, DisconnectingAClientAndCorruptBytesEndOnlyThatConnection) {
    TRpcSocketServer server(PlainServer());
    std::mutex lock;
    QStringList errors;
    server.onError = [&](const QString& e) {
        std::lock_guard g(lock);
        errors << e;
    };
    server.Open();
    auto kept = ConnectSocket(PlainClient(server.Port()));
    auto keptCalc = kept->CreateObject(Q("test.Calc"));

    auto dropped = ConnectSocket(PlainClient(server.Port()));
    auto calc = dropped->CreateObject(Q("test.Calc"));
    ASSERT_EQ(server.Clients().size(), 2u);
    // Relies on the list being in order of connection, which makes back() the client that came
    // second. If it were the kept one, the calls below would fail the test.
    server.Disconnect(server.Clients().back().id);
    EXPECT_TRUE(WaitFor([&] { return server.Clients().size() == 1; }));
    EXPECT_THROW(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}),
                 ERpcConnectionError);

    // A bare socket is used because the test needs to send bytes no proper client would. The block
    // is complete by its header, which announces 0x0c = 12 bytes of body, and 12 follow. The
    // damage lies inside: the string claims 0x00ffffff = 16,777,215 characters while 4 bytes are
    // left.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(raw.waitForConnected(2000));
    // An invoke whose string claims more characters than the block holds.
    raw.write(QByteArray::fromHex("02da0000"
                                  "0c000000"
                                  "08000000"
                                  "ffffff00"
                                  "41004100"));
    raw.waitForBytesWritten(1000);
    // The state is looked at first because waitForDisconnected returns false on a socket that is
    // already unconnected, which happens when the server closes during the write.
    EXPECT_TRUE(raw.state() == QAbstractSocket::UnconnectedState || raw.waitForDisconnected(2000));
    // One report is expected, and the next check wants it to be about the damaged block, so the
    // deliberate Disconnect above must not have reported an error before it.
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard g(lock);
        return errors.size() == 1;
    }));
    {
        std::lock_guard g(lock);
        // value(0) gives an empty string for an empty list, so after a failed wait this check
        // fails as well instead of reading past the end.
        EXPECT_TRUE(errors.value(0).contains(Q("Повреждён блок данных"))) << errors.value(0).toStdString();
    }
    EXPECT_EQ(DispatchCall(*keptCalc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(2))}).ToInt(), 4);
}

TEST(SocketServer, APortInUseIsReportedWithThePort) {
    TRpcSocketServer first(PlainServer());
    first.Open();
    TRpcServerSettings same = PlainServer();
    // The first listener's actual port is taken over while that listener is still open, which
    // makes the clash certain without a fixed port number.
    same.port = first.Port();
    TRpcSocketServer second(same);
    try {
        second.Open();
        FAIL();
    } catch (const ERpcError& e) {
        // Only the beginning is compared, since the reason after the port comes from the system
        // and its wording varies.
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Error opening port %1 with error: ").arg(first.Port())))
            << e.what();
    }
    EXPECT_FALSE(second.IsOpen());
}

// Fixture for the TLS tests. The certificate and key are made once before the first test and
// deleted after the last, so tests share the files and must leave them as they are. Server() and
// Client() read the static pointer and can be called only between those two points.
struct Tls : ::testing::Test {
    static TThrowAwayCertificate* cert;
    static void SetUpTestSuite() { cert = new TThrowAwayCertificate; }
    static void TearDownTestSuite() {
        delete cert;
        cert = nullptr;
    }
    static TRpcServerSettings Server() {
        TRpcServerSettings s = PlainServer();
        s.tls.plain = false;
        s.tls.certificateFile = cert->certificateFile;
        s.tls.privateKeyFile = cert->privateKeyFile;
        return s;
    }
    // With `trust` the server's own certificate is given to the client as the authority to check
    // against. Without it nothing vouches for that certificate, and connecting must fail. The host
    // is an address the certificate names, so the name check passes in both cases.
    static TSocketChannelSettings Client(quint16 port, bool trust) {
        TSocketChannelSettings c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.connectTimeoutMs = 5000;
        if (trust) c.tls.caCertificatesFile = cert->certificateFile;
        return c;
    }
};
TThrowAwayCertificate* Tls::cert = nullptr;

TEST_F(Tls, AClientThatTrustsTheCertificateTalksOverTls) {
    TRpcSocketServer server(Server());
    server.Open();
    auto client = ConnectSocket(Client(server.Port(), true));
    auto calc = client->CreateObject(Q("test.Calc"));
    std::vector<TDispArg> args{TDispArg::ByRef(Variant(1)), TDispArg::ByRef(Variant(2)),
                               TDispArg(Variant(3))};
    DispatchCall(*calc, Q("Swap"), args);
    // The same Swap as over plain TCP: 1 and 2 with 3 come back as 2 * 3 = 6 and 1 * 3 = 3.
    EXPECT_EQ(args[0].value.ToInt(), 6);
    EXPECT_EQ(args[1].value.ToInt(), 3);
}

TEST_F(Tls, AClientBeyondTheCapIsToldSoOverTls) {
    TRpcServerSettings settings = Server();
    settings.maxConnections = 1;
    TRpcSocketServer server(settings);
    server.Open();
    auto first = ConnectSocket(Client(server.Port(), true));
    auto calc = first->CreateObject(Q("test.Calc"));
    // Outside the try on purpose: the client beyond the cap still gets through the TLS handshake,
    // and the refusal reaches it as the answer to its first call, where it can be read as text.
    auto second = ConnectSocket(Client(server.Port(), true));
    try {
        second->CreateObject(Q("test.Calc"));
        FAIL() << "a client beyond the cap was served";
    } catch (const ERpcError& e) {
        EXPECT_TRUE(e.Message().contains(Q("наибольшее число подключений (1)"))) << e.what();
    }
    EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}).ToInt(), 2);
}

TEST_F(Tls, AnUntrustedCertificateAWrongNameAndAPlainClientAreRefused) {
    TRpcSocketServer server(Server());
    server.Open();
    EXPECT_THROW(ConnectSocket(Client(server.Port(), false)), ERpcConnectionError);
    // A server reached under an address its certificate does not name.
    TRpcServerSettings elsewhere = Server();
    elsewhere.address = QHostAddress(QStringLiteral("127.0.0.2"));
    TRpcSocketServer other(elsewhere);
    other.Open();
    TSocketChannelSettings otherName = Client(other.Port(), true);
    otherName.host = QStringLiteral("127.0.0.2");
    try {
        ConnectSocket(otherName);
        FAIL();
    } catch (const ERpcConnectionError& e) {
        EXPECT_TRUE(e.Message().contains(Q("host name"))) << e.what();
    }

    // A plain client can complete its TCP connection to a TLS listener and then wait for an answer
    // that never makes sense to it. The limit ends that wait after 3 seconds.
    TRpcConnectionOptions quick;
    quick.callTimeoutMs = 3000;
    // Either the connecting or the first call may fail, and with different exceptions, so any
    // exception is accepted.
    EXPECT_ANY_THROW({
        auto plain = ConnectSocket(PlainClient(server.Port()), quick);
        plain->GetServerList();
    });
}

// A program readies TLS on worker threads while its first connections are made: whichever comes
// first loads the backend, and the connections still check the server's certificate.
TEST_F(Tls, TlsReadiedOnOtherThreadsMeanwhileKeepsTheCertificateChecks) {
    std::vector<std::thread> readying;
    for (int i = 0; i < 4; ++i)
        readying.emplace_back([] { PrepareClientTls(); });
    TRpcSocketServer server(Server());
    server.Open();
    // Made while the workers may still be loading TLS: an early connection must not slip through
    // with the check missing.
    EXPECT_THROW(ConnectSocket(Client(server.Port(), false)), ERpcConnectionError);
    auto client = ConnectSocket(Client(server.Port(), true));
    for (std::thread& thread : readying)
        thread.join();
    // Called once more after all the others, to show that repeating it leaves the open connection
    // working and the refusal below in force.
    PrepareClientTls();
    auto calc = client->CreateObject(Q("test.Calc"));
    EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(3))}).ToInt(), 5);
    EXPECT_THROW(ConnectSocket(Client(server.Port(), false)), ERpcConnectionError);
}

// The made certificate names its hosts, serves for the days asked, and its key is its owner's.
TEST_F(Tls, AMadeCertificateNamesItsHostsAndKeepsItsKeyToItsOwner) {
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert->certificateFile);
    ASSERT_EQ(certs.size(), 1);
    EXPECT_EQ(certs[0].subjectInfo(QSslCertificate::CommonName), QStringList{Q("localhost")});
    const auto names = certs[0].subjectAlternativeNames();
    EXPECT_EQ(names.values(QSsl::DnsEntry), QStringList{Q("localhost")});
    EXPECT_EQ(names.values(QSsl::IpAddressEntry), QStringList{Q("127.0.0.1")});
    EXPECT_EQ(certs[0].effectiveDate().daysTo(certs[0].expiryDate()), 2);
    // Masks out read and write for the owner and the current user; whatever remains must be
    // nothing. A group or other bit, or an execute bit, would survive the mask and fail the test.
    EXPECT_EQ(QFile::permissions(cert->privateKeyFile) &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(cert->certificateFile) & QFile::ReadOther);
    EXPECT_FALSE(QFile::exists(cert->privateKeyFile + Q(".new")));

    // A name that cannot stand in the certificate makes nothing.
    const QString other = cert->dir.filePath(Q("other.pem"));
    // Put into a list of names as it stands, the comma would end one entry and "DNS:b" would begin
    // a second, so one host would turn into two.
    EXPECT_THROW(MakeSelfSignedCertificate(other, other + Q(".key"), {Q("a,DNS:b")}), ERpcError);
    EXPECT_THROW(MakeSelfSignedCertificate(other, other + Q(".key"), {}), ERpcError);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(Tls, AServerWithoutItsKeyDoesNotOpen) {
    TRpcServerSettings s = Server();
    s.tls.privateKeyFile = cert->dir.filePath(QStringLiteral("missing.pem"));
    TRpcSocketServer server(s);
    EXPECT_THROW(server.Open(), ERpcError);
    // Starts again from complete settings, so that the second listener lacks only the certificate
    // and not the key as well.
    s = Server();
    s.tls.certificateFile.clear();
    TRpcSocketServer noCert(s);
    EXPECT_THROW(noCert.Open(), ERpcError);
}

} // namespace

// The thread of a logged-in client that stays silent sleeps until something happens (it looks at
// its session on its own only every few seconds): the client's next call, the server
// disconnecting it and the listener closing each still wake it at once.
TEST(SocketServer, AQuietLoggedInClientIsWokenByItsCallsAndByTheServer) {
    constexpr qint64 kAtOnceMs = 2000; // well short of the thread's own look
    // Declared ahead of the server and so destroyed after it: the callback can still count while
    // the server shuts down.
    std::atomic<int> disconnected{0};
    TRpcServerSettings settings = PlainServer();
    settings.classes = &TestClasses();
    TRpcSocketServer server(settings);
    server.onClientDisconnected = [&](const TRpcClientInfo&) { ++disconnected; };
    server.Open();
    auto quiet = ConnectSocket(PlainClient(server.Port()));
    auto session = quiet->CreateObject(Q("test.Session"));
    DispatchCall(*session, Q("Login"));
    auto dropped = ConnectSocket(PlainClient(server.Port()));
    auto droppedSession = dropped->CreateObject(Q("test.Session"));
    DispatchCall(*droppedSession, Q("Login"));
    QThread::msleep(300); // both threads asleep by now

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(DispatchCall(*session, Q("Echo"), {TDispArg(Variant(5))}).ToInt(), 5);
    EXPECT_LT(clock.elapsed(), kAtOnceMs);

    QThread::msleep(300);
    clock.restart();
    // back() is the client that logged in second; the first one must go on being served, as the
    // Echo of 6 below shows.
    server.Disconnect(server.Clients().back().id);
    EXPECT_TRUE(WaitFor([&] { return disconnected == 1; }));
    EXPECT_LT(clock.elapsed(), kAtOnceMs);
    EXPECT_THROW(DispatchCall(*droppedSession, Q("Echo"), {TDispArg(Variant(1))}), ERpcConnectionError);
    EXPECT_EQ(DispatchCall(*session, Q("Echo"), {TDispArg(Variant(6))}).ToInt(), 6);

    QThread::msleep(300);
    clock.restart();
    server.Close();
    EXPECT_LT(clock.elapsed(), kAtOnceMs);
    // No wait here: Close() has to return only after the remaining client's disconnect was
    // reported. The two are the dropped client and the quiet one.
    EXPECT_EQ(disconnected, 2);
}
