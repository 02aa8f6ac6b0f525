// A listener on a loopback port under misuse, over real sockets: silent and slow clients, more
// clients than the cap, bodies larger than a stranger may send or than the server's memory
// budget, and HTTP sessions nobody uses again. Each test sets small limits of its own and
// waits for events, never for a time.

#include "rpc/SocketServer.h"
#include "support/Loopback.h"
#include "support/TestObjects.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace std::chrono_literals;

// What the listener reported, gathered from the client threads.
struct Errors {
    std::mutex lock;
    QStringList list;
    void Watch(TRpcSocketServer& server) {
        server.onError = [this](const QString& e) {
            std::lock_guard g(lock);
            list << e;
        };
    }
    // Waits for a report that contains `text`.
    bool Saw(const QString& text) {
        return WaitFor([&] {
            std::lock_guard g(lock);
            return std::any_of(list.begin(), list.end(), [&](const QString& e) { return e.contains(text); });
        });
    }
};

QByteArray Header(TBlockAction action, quint32 bodySize) {
    QByteArray out(TDataBlock::kHeaderSize, Qt::Uninitialized);
    qToLittleEndian(kCallSignature | action, out.data());
    qToLittleEndian(bodySize, out.data() + 4);
    return out;
}

QByteArray CreateCall(const QString& className) {
    TVariantWriter w;
    w.WriteVariant(Variant(className));
    return TDataBlock::Call(asCreateObject, w.Take()).ToBytes();
}

// A client that sends what the test says, byte by byte if need be.
struct Raw {
    QTcpSocket socket;
    QByteArray received;

    // From `from` (another loopback address stands for another client machine).
    explicit Raw(quint16 port, const QHostAddress& from = {}) {
        if (!from.isNull()) EXPECT_TRUE(socket.bind(from));
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket.waitForConnected(5000));
    }
    void Send(const QByteArray& bytes) {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
    }
    // Whether the server closed the connection (within half a minute); what it sent meanwhile
    // is kept.
    bool Closed() {
        if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(30000);
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
    // Sends `bytes` one at a time, each after a short pause, until the server closes.
    bool TrickleUntilClosed(const QByteArray& bytes) {
        for (char c : bytes) {
            socket.write(&c, 1);
            socket.waitForBytesWritten(1000);
            if (socket.waitForDisconnected(50) || socket.state() == QAbstractSocket::UnconnectedState)
                return true;
        }
        return false;
    }
    // The first block the server answered.
    std::optional<TDataBlock> Reply() {
        TBlockDecoder decoder;
        decoder.Feed(received);
        return decoder.Next();
    }
};

QString ErrorText(const TDataBlock& block) {
    TVariantReader r(block.body);
    return r.ReadString();
}

TEST(ServerLimits, SilentStrangersAreDroppedSoonAndLoggedInClientsKept) {
    TRpcServerSettings settings = PlainServer();
    settings.loginIdleTimeout = 200ms;
    TRpcSocketServer server(settings);
    server.Open();

    auto member = ConnectSocket(PlainClient(server.Port()));
    auto session = member->CreateObject(Q("test.Session"));
    DispatchCall(*session, Q("Login"));
    // Silent from here on, longer than the stranger below.
    Raw silent(server.Port());
    EXPECT_TRUE(silent.Closed());
    Raw chatty(server.Port());
    chatty.Send(CreateCall(Q("test.Calc")));
    EXPECT_TRUE(chatty.Closed());
    EXPECT_EQ(DispatchCall(*session, Q("Echo"), {TDispArg(Variant(7))}).ToInt(), 7);

    // Logged out, the member is a stranger again.
    DispatchCall(*session, Q("Logout"));
    EXPECT_TRUE(WaitFor([&] { return server.Clients().empty(); }));
    EXPECT_THROW(DispatchCall(*session, Q("Echo"), {TDispArg(Variant(7))}), ERpcConnectionError);
}

TEST(ServerLimits, ABlockThatTricklesInIsCutAtItsDeadline) {
    TRpcServerSettings settings = PlainServer();
    settings.requestTimeout = 200ms;
    Errors errors; // outlives the server's threads
    TRpcSocketServer server(settings);
    errors.Watch(server);
    server.Open();

    auto kept = ConnectSocket(PlainClient(server.Port()));
    auto calc = kept->CreateObject(Q("test.Calc"));
    Raw slow(server.Port());
    slow.Send(Header(asInvoke, 600));
    EXPECT_TRUE(slow.TrickleUntilClosed(QByteArray(600, '\1')));
    EXPECT_TRUE(errors.Saw(Q("не получен вовремя")));
    // A block sent at once is served as before.
    EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(3))}).ToInt(), 5);
}

TEST(ServerLimits, TheClientBeyondTheCapIsAnsweredWithAnErrorAndTheServerKeepsServing) {
    TRpcServerSettings settings = PlainServer();
    settings.maxConnections = 2;
    settings.threadCacheSize = 1;
    Errors errors; // outlives the server's threads
    TRpcSocketServer server(settings);
    errors.Watch(server);
    server.Open();

    auto first = ConnectSocket(PlainClient(server.Port()));
    auto firstCalc = first->CreateObject(Q("test.Calc"));
    auto second = ConnectSocket(PlainClient(server.Port()));
    auto secondCalc = second->CreateObject(Q("test.Calc"));

    auto third = ConnectSocket(PlainClient(server.Port()));
    try {
        third->CreateObject(Q("test.Calc"));
        FAIL() << "a third client was served";
    } catch (const ERpcError& e) {
        EXPECT_TRUE(e.Message().contains(Q("наибольшее число подключений (2)"))) << e.what();
    }
    // A burst of strangers beyond the cap, more than are answered at once: each is answered in
    // turn and closed.
    std::vector<std::unique_ptr<Raw>> burst;
    for (int i = 0; i < 40; ++i) {
        burst.push_back(std::make_unique<Raw>(server.Port()));
        burst.back()->Send(CreateCall(Q("test.Calc")));
    }
    for (auto& raw : burst) {
        EXPECT_TRUE(raw->Closed());
        const auto reply = raw->Reply();
        ASSERT_TRUE(reply) << "a client beyond the cap was closed without an answer";
        EXPECT_EQ(reply->signature, kResultSignature | asError);
        EXPECT_TRUE(ErrorText(*reply).contains(Q("наибольшее число подключений")));
    }
    EXPECT_TRUE(errors.Saw(Q("наибольшее число подключений")));
    EXPECT_EQ(server.Clients().size(), 2u);

    // A place that frees up is taken by the next client.
    firstCalc.reset();
    first.reset();
    EXPECT_TRUE(WaitFor([&] { return server.Clients().size() == 1; }));
    auto next = ConnectSocket(PlainClient(server.Port()));
    auto nextCalc = next->CreateObject(Q("test.Calc"));
    EXPECT_EQ(DispatchCall(*nextCalc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(2))}).ToInt(), 3);
    EXPECT_EQ(DispatchCall(*secondCalc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(2))}).ToInt(), 4);
}

TEST(ServerLimits, AStrangerMaySendOnlySmallBlocksAndTheyAreRefusedUnread) {
    TRpcServerSettings settings = PlainServer();
    settings.maxLoginBlockBody = 4096;
    Errors errors; // outlives the server's threads
    TRpcSocketServer server(settings);
    errors.Watch(server);
    server.Open();

    // Only the header of a 100 MB block: refused before a byte of its body came.
    Raw big(server.Port());
    big.Send(Header(asInvoke, 100u * 1024 * 1024));
    EXPECT_TRUE(big.Closed());
    EXPECT_TRUE(errors.Saw(Q("больше допустимого 4096")));

    const QByteArray payload(64 * 1024, 'x');
    auto member = ConnectSocket(PlainClient(server.Port()));
    auto session = member->CreateObject(Q("test.Session"));
    DispatchCall(*session, Q("Login"));
    EXPECT_EQ(DispatchCall(*session, Q("Echo"), {TDispArg(Variant::FromBytes(payload))}).Bytes(), payload);

    auto stranger = ConnectSocket(PlainClient(server.Port()));
    auto strangerSession = stranger->CreateObject(Q("test.Session"));
    EXPECT_THROW(DispatchCall(*strangerSession, Q("Echo"), {TDispArg(Variant::FromBytes(payload))}),
                 ERpcConnectionError);
}

TEST(ServerLimits, UnfinishedBlocksOfAllClientsStayWithinTheMemoryBudget) {
    TRpcServerSettings settings = PlainServer();
    settings.maxLoginBlockBody = 8 * 1024 * 1024;
    settings.memoryBudget = std::make_shared<TRpcMemoryBudget>(1024 * 1024);
    Errors errors; // outlives the server's threads
    TRpcSocketServer server(settings);
    errors.Watch(server);
    server.Open();

    // A create call for a class with a name of 600 KB: a whole block the server answers.
    const QByteArray call = CreateCall(QString(300 * 1024, u'я'));
    Raw holding(server.Port());
    holding.Send(call.left(4096));
    EXPECT_TRUE(WaitFor([&] { return settings.memoryBudget->Used() >= call.size() - 8; }));

    Raw refused(server.Port());
    refused.Send(call.left(4096));
    EXPECT_TRUE(refused.Closed());
    EXPECT_TRUE(errors.Saw(Q("не хватает памяти")));

    holding.Send(call.mid(4096));
    ASSERT_TRUE(WaitFor([&] {
        holding.socket.waitForReadyRead(10);
        holding.received += holding.socket.readAll();
        return holding.Reply().has_value();
    }));
    EXPECT_TRUE(ErrorText(*holding.Reply()).startsWith(Q("Класс сервера не зарегистрирован")));
    EXPECT_EQ(settings.memoryBudget->Used(), 0);

    Raw after(server.Port());
    after.Send(call);
    EXPECT_TRUE(WaitFor([&] {
        after.socket.waitForReadyRead(10);
        after.received += after.socket.readAll();
        return after.Reply().has_value();
    }));
}

// The answer to a create call once it has come; nothing when the server closed first.
std::optional<TDataBlock> AwaitReply(Raw& raw) {
    std::optional<TDataBlock> reply;
    WaitFor([&] {
        raw.socket.waitForReadyRead(10);
        raw.received += raw.socket.readAll();
        reply = raw.Reply();
        return reply.has_value() || raw.socket.state() == QAbstractSocket::UnconnectedState;
    });
    return reply;
}

// One address may hold so many connections, and so many of them not logged in; beyond that it
// is answered that it is busy, while other addresses are served. A client that logs in frees its
// place among the ones waiting to.
TEST(ServerLimits, AnAddressHoldsItsCapsAndOtherAddressesAreServed) {
    TRpcServerSettings settings = PlainServer();
    settings.peerLimits = std::make_shared<TRpcPeerLimits>(3, 2);
    TRpcSocketServer server(settings);
    server.Open();
    const QHostAddress crowd(Q("127.0.0.2"));

    std::vector<std::unique_ptr<Raw>> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(std::make_unique<Raw>(server.Port(), crowd));
        waiting.back()->Send(CreateCall(Q("test.Calc")));
        const auto reply = AwaitReply(*waiting.back());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->signature, kResultSignature | asCreateObject);
    }
    Raw third(server.Port(), crowd);
    third.Send(CreateCall(Q("test.Calc")));
    auto refused = AwaitReply(third);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->signature, kResultSignature | asError);
    EXPECT_EQ(ErrorText(*refused), PeerBusyText(crowd, true, 2));
    EXPECT_TRUE(third.Closed());
    EXPECT_EQ(settings.peerLimits->Pending(TRpcPeerLimits::TKind::Connection, crowd), 2);

    // Another machine is not touched by the crowd's limits.
    auto other = ConnectSocket(PlainClient(server.Port()));
    auto otherSession = other->CreateObject(Q("test.Session"));
    DispatchCall(*otherSession, Q("Login"));

    // One of the crowd logs in (a session of its own, from that address): its place among the
    // waiting ones is free, not its connection.
    waiting.clear();
    EXPECT_TRUE(WaitFor([&] { return settings.peerLimits->Held(TRpcPeerLimits::TKind::Connection, crowd) == 0; }));
    std::vector<std::shared_ptr<TRpcConnection>> members;
    std::vector<std::shared_ptr<IDispatch>> sessions;
    for (int i = 0; i < 3; ++i) {
        auto socket = std::make_unique<QSslSocket>();
        EXPECT_TRUE(socket->bind(crowd));
        socket->connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        members.push_back(TRpcConnection::Create(
            std::make_unique<TSocketTransport>(std::move(socket), kDefaultMaxBlockBody, 5000)));
        sessions.push_back(members.back()->CreateObject(Q("test.Session")));
        DispatchCall(*sessions.back(), Q("Login"));
        EXPECT_TRUE(WaitFor(
            [&] { return settings.peerLimits->Pending(TRpcPeerLimits::TKind::Connection, crowd) == 0; }));
    }
    Raw fourth(server.Port(), crowd);
    fourth.Send(CreateCall(Q("test.Calc")));
    refused = AwaitReply(fourth);
    ASSERT_TRUE(refused);
    EXPECT_EQ(ErrorText(*refused), PeerBusyText(crowd, false, 3));
    EXPECT_EQ(DispatchCall(*otherSession, Q("Echo"), {TDispArg(Variant(7))}).ToInt(), 7);
}

// A session the server ended leaves its socket client connected, a stranger again, and tells it
// why unasked: a client between calls learns it without a call.
TEST(ServerLimits, AClientWhoseSessionTheServerEndedIsToldWhyAndIsAStrangerAgain) {
    TRpcServerSettings settings = PlainServer();
    settings.loginIdleTimeout = 200ms;
    TRpcSocketServer server(settings);
    server.Open();
    auto line = ConnectSocket(PlainClient(server.Port()));
    auto session = line->CreateObject(Q("test.Session"));
    DispatchCall(*session, Q("Login"));
    EXPECT_FALSE(line->EndedByServer());
    EXPECT_TRUE(
        DispatchCall(*session, Q("End"), {TDispArg(Variant(Q("Сеанс завершен администратором")))}).ToBool());
    EXPECT_TRUE(WaitFor([&] { return line->EndedByServer(); }));
    EXPECT_EQ(line->EndReason(), Q("Сеанс завершен администратором"));
    EXPECT_EQ(DispatchCall(*session, Q("Echo"), {TDispArg(Variant(7))}).ToInt(), 7);
    EXPECT_TRUE(WaitFor([&] { return server.Clients().empty(); })) << "held to a stranger's idle time-out";

    // Told in the middle of a call, the notice does not take the call's answer.
    auto second = ConnectSocket(PlainClient(server.Port()));
    auto other = second->CreateObject(Q("test.Session"));
    DispatchCall(*other, Q("Login"));
    DispatchCall(*other, Q("End"));
    EXPECT_EQ(DispatchCall(*other, Q("Echo"), {TDispArg(Variant(8))}).ToInt(), 8);
    EXPECT_TRUE(second->EndedByServer());
    EXPECT_EQ(second->EndReason(), QString());
}

// The server's operator drops a logged-in client's connection: its session ends and the client
// hears why, as when the server ends a session, before the line goes.
TEST(ServerLimits, AConnectionTheOperatorDropsEndsItsSessionAndItsClientIsToldWhy) {
    TRpcServerSettings settings = PlainServer();
    TRpcSocketServer server(settings);
    server.Open();
    auto line = ConnectSocket(PlainClient(server.Port()));
    auto session = line->CreateObject(Q("test.Session"));
    DispatchCall(*session, Q("Login"));
    ASSERT_EQ(server.Clients().size(), 1u);
    const QString reason = Q("Соединение разорвано администратором сервера");
    server.Disconnect(server.Clients().front().id, reason);
    EXPECT_TRUE(WaitFor([&] { return line->EndedByServer(); }));
    EXPECT_EQ(line->EndReason(), reason);
    line->Close();
    EXPECT_TRUE(WaitFor([&] { return server.Clients().empty(); }));
}

// --- HTTP ---

QByteArray Post(const QByteArray& body, const QByteArray& session = {}, qint64 length = -1) {
    QByteArray head = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                      QByteArray::number(length < 0 ? body.size() : length) + "\r\n";
    if (!session.isEmpty()) head += "X-Vorna-Session: " + session + "\r\n";
    return head + "\r\n" + body;
}

// Reads one whole response; its status line, headers and body.
struct Response {
    int status = 0;
    QByteArray session;
    QByteArray body;
};
std::optional<Response> ReadResponse(Raw& raw) {
    std::optional<Response> r;
    WaitFor([&] {
        raw.socket.waitForReadyRead(10);
        raw.received += raw.socket.readAll();
        const qsizetype end = raw.received.indexOf("\r\n\r\n");
        if (end < 0) return raw.socket.state() == QAbstractSocket::UnconnectedState;
        Response out;
        qint64 length = 0;
        const QList<QByteArray> lines = raw.received.left(end).split('\n');
        out.status = lines.value(0).split(' ').value(1).toInt();
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            if (line.toLower().startsWith("x-vorna-session:")) out.session = line.mid(16).trimmed();
        }
        if (raw.received.size() < end + 4 + length)
            return raw.socket.state() == QAbstractSocket::UnconnectedState;
        out.body = raw.received.mid(end + 4, length);
        raw.received.remove(0, end + 4 + length);
        r = out;
        return true;
    });
    return r;
}

TEST(ServerLimits, HttpSessionsWithoutALoginExpire) {
    TRpcServerSettings settings = PlainServer(true);
    settings.loginIdleTimeout = 200ms;
    TRpcSocketServer server(settings);
    server.Open();

    const int live = gLiveCalcs;
    QByteArray token;
    {
        Raw raw(server.Port());
        for (int i = 0; i < 20; ++i) {
            raw.Send(Post(CreateCall(Q("test.Calc"))));
            const auto response = ReadResponse(raw);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 200);
            EXPECT_FALSE(response->session.isEmpty()); // a session holds the new object
            token = response->session;
        }
    }
    // Nobody asks anything more: the sessions go by themselves.
    EXPECT_TRUE(WaitFor([&] { return gLiveCalcs == live; }));
    Raw late(server.Port());
    late.Send(Post(CreateCall(Q("test.Calc")), token));
    const auto response = ReadResponse(late);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_EQ(QString::fromUtf8(response->body), Q("Сеанс связи с сервером завершён"));
}

// A call of member `dispId` of object `object` without arguments, as the wire carries it.
QByteArray InvokeCall(int object, int dispId) {
    TVariantWriter w;
    w.WriteInteger(object);
    w.WriteInteger(dispId);
    w.WriteInteger(1); // a method
    w.WriteVariant(Variant(true));
    w.WriteInteger(0);
    w.WriteInteger(0);
    return TDataBlock::Call(asInvoke, w.Take()).ToBytes();
}

// The name of a session the server ended is not a key to it any more: sent again, from the same
// address or from another, it is refused and nothing is served.
TEST(ServerLimits, AnEndedHttpSessionsNameIsRefusedFromAnyAddress) {
    TRpcServerSettings settings = PlainServer(true);
    TRpcSocketServer server(settings);
    server.Open();
    Raw raw(server.Port());
    raw.Send(Post(CreateCall(Q("test.Session"))));
    const auto created = ReadResponse(raw);
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200);
    const QByteArray token = created->session;
    ASSERT_FALSE(token.isEmpty());
    TBlockDecoder decoder;
    decoder.Feed(created->body);
    const std::optional<TDataBlock> block = decoder.Next();
    ASSERT_TRUE(block);
    TVariantReader reader(block->body);
    const int object = reader.ReadInteger();
    for (const int member : {1 /* Login */, 4 /* End */}) {
        raw.Send(Post(InvokeCall(object, member), token));
        const auto reply = ReadResponse(raw);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << member;
    }
    for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.1"}) {
        Raw replay(server.Port(), QHostAddress(QString::fromLatin1(from)));
        replay.Send(Post(InvokeCall(object, 1 /* Login */), token));
        const auto reply = ReadResponse(replay);
        ASSERT_TRUE(reply) << from;
        EXPECT_NE(reply->status, 200) << from;
        EXPECT_TRUE(reply->session.isEmpty()) << from;
    }
}

TEST(ServerLimits, HttpRequestsAreHeldToTheirDeadlineTheirSizeAndTheCap) {
    TRpcServerSettings settings = PlainServer(true);
    settings.requestTimeout = 200ms;
    settings.maxLoginBlockBody = 4096;
    settings.maxConnections = 2;
    TRpcSocketServer server(settings);
    server.Open();

    // A body that trickles in is cut at the deadline, however steadily it comes.
    Raw slow(server.Port());
    slow.Send(Post({}, {}, 1000));
    EXPECT_TRUE(slow.TrickleUntilClosed(QByteArray(1000, '\1')));
    slow.Closed();
    EXPECT_TRUE(slow.received.startsWith("HTTP/1.1 400")) << slow.received.constData();

    // A body beyond what a stranger may send is refused from its head alone.
    Raw big(server.Port());
    big.Send(Post({}, {}, 100 * 1024 * 1024));
    auto refused = ReadResponse(big);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_TRUE(big.Closed());

    // Two kept-alive connections fill the cap; the third is told so. The refused connections
    // count until the server has let them go, which may be after this side saw them closed.
    EXPECT_TRUE(WaitFor([&] { return server.Clients().empty(); }));
    Raw one(server.Port()), two(server.Port());
    for (Raw* raw : {&one, &two}) {
        raw->Send(Post(TDataBlock::Call(asGetServers).ToBytes()));
        const auto answer = ReadResponse(*raw);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    Raw three(server.Port());
    three.Send(Post(TDataBlock::Call(asGetServers).ToBytes()));
    const auto busy = ReadResponse(three);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_TRUE(QString::fromUtf8(busy->body).contains(Q("наибольшее число подключений (2)")));
    EXPECT_TRUE(three.Closed());
}

} // namespace
