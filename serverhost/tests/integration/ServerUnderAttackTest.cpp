// The real ServerHost on the demo site under the attacks its limits are for, over loopback:
// guesses of one name sent all at once, one address that opens connection after connection, lock
// names that differ past what the lock table stores, and the files of the Public folder.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"

#include "LoginThrottle.h"
#include "QzQuarvoServer2.h"
#include "QzServiceControl2.h"
#include "RDMSharedObject.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <rpc/Dispatch.h>
#include <rpc/PeerLimits.h>
#include <rpc/SocketChannel.h>
#include <srvcore/QzAppServerSecurity.h>

#include <QFile>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {


class ServerUnderAttack : public DemoSiteTest {
protected:
    // Starts the server with these lines added to "MAIN" and "Socket Server"; plain TCP, so that
    // hundreds of clients cost the test no handshakes.
    void Start(const QString& main, const QString& socket) {
        if (!main.isEmpty()) site.AddSettings(QStringLiteral("MAIN"), main);
        site.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("TlsPlain=1\n") + socket);
        port = site.StartOnFreePort();
    }
    std::shared_ptr<TRpcConnection> Dial() const { return DemoSiteTest::Dial(true); }
};

// 300 wrong passwords for one name, sent at the same moment on connections of their own: the
// limit of the name holds for checks in flight, so no more than LoginAttempts of them are
// checked; the rest are refused by the limit without a check. The name is locked out after.
TEST_F(ServerUnderAttack, ParallelGuessesOfOneNameGetNoMoreChecksThanTheLimit) {
    constexpr int Guesses = 300;
    constexpr int LoginAttempts = 5;
    Start(QStringLiteral("LoginPeerAttempts=0"),
          QStringLiteral("MaxConnectionsPerAddress=0\nMaxPendingLoginsPerAddress=0"));
    std::vector<QString> answers(Guesses);
    std::latch connected(Guesses);
    std::vector<std::thread> guessers;
    for (int i = 0; i < Guesses; ++i)
        guessers.emplace_back([&, i] {
            bool arrived = false;
            try {
                auto line = Dial();
                SessionClient guesser(line->CreateObject(QzQuarvoServer2ProgID));
                arrived = true;
                connected.arrive_and_wait();
                guesser.Login(QStringLiteral("ivanova"), QStringLiteral("guess-%1").arg(i));
                answers[std::size_t(i)] = guesser.LastError();
            } catch (const std::exception& e) {
                if (!arrived) connected.count_down();
                answers[std::size_t(i)] = QString::fromUtf8(e.what());
            }
        });
    for (auto& guesser : guessers)
        guesser.join();
    std::map<QString, int> counts;
    for (const QString& answer : answers)
        ++counts[answer];
    EXPECT_GE(counts[_SLoginPass], 1);
    EXPECT_LE(counts[_SLoginPass], LoginAttempts);
    EXPECT_EQ(counts[_SLoginPass] + counts[SLoginBusy] + counts[SLoginLocked], Guesses)
        << "every other answer is the limit's: " << counts.size() << " kinds of answer";

    auto line = Dial();
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_NE(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0);
    EXPECT_EQ(seller.LastError(), SLoginLocked);
}

// A raw client of a loopback address: connects from `from` and asks for a session object.
class TRawCaller {
public:
    TRawCaller(const char* from, quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            Close();
    }
    ~TRawCaller() { Close(); }
    TRawCaller(const TRawCaller&) = delete;
    TRawCaller& operator=(const TRawCaller&) = delete;

    bool Open() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Ask() {
        TVariantWriter w;
        w.WriteVariant(Variant(QzQuarvoServer2ProgID));
        const QByteArray call = TDataBlock::Call(asCreateObject, w.Take()).ToBytes();
        if (Open() && ::send(m_fd, call.constData(), size_t(call.size()), MSG_NOSIGNAL) != call.size()) Close();
    }
    // Takes what came; false once the server closed the connection.
    bool Read() {
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            m_received.append(buffer, got);
            return true;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Close();
            return false;
        }
        return true;
    }
    std::optional<TDataBlock> Reply() const {
        TBlockDecoder decoder;
        decoder.Feed(m_received);
        return decoder.Next();
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    QByteArray m_received;
};

// One address opens 2000 connections: the server holds no more of them than that address may
// have waiting for a login, answers the next one that it is busy and closes the rest, and a
// client of another address logs in meanwhile.
TEST_F(ServerUnderAttack, OneAddressHoldsNoMoreThanItsCapWhileAnotherLogsIn) {
    constexpr int Connections = 2000;
    constexpr int PendingCap = 25;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < Connections + 512) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, Connections + 512);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    ASSERT_GE(files.rlim_cur, rlim_t(Connections + 256)) << "the test needs a descriptor per connection";
    Start(QString(), QStringLiteral("MaxConnectionsPerAddress=40\nMaxPendingLoginsPerAddress=%1").arg(PendingCap));

    std::vector<std::unique_ptr<TRawCaller>> crowd;
    for (int i = 0; i < Connections; ++i) {
        crowd.push_back(std::make_unique<TRawCaller>("127.0.0.2", port));
        crowd.back()->Ask();
    }
    // Each connection is either served (an object's number comes back and the line stays),
    // told that its address is busy, or closed unanswered.
    int served = 0, toldBusy = 0;
    const QString busy = PeerBusyText(QHostAddress(QStringLiteral("127.0.0.2")), true, PendingCap);
    std::vector<TRawCaller*> open;
    for (auto& caller : crowd)
        open.push_back(caller.get());
    QElapsedTimer clock;
    clock.start();
    while (!open.empty() && clock.elapsed() < 240000) {
        std::vector<pollfd> waits;
        for (TRawCaller* caller : open)
            waits.push_back({caller->Fd(), POLLIN, 0});
        ::poll(waits.data(), nfds_t(waits.size()), 100);
        std::erase_if(open, [&](TRawCaller* caller) {
            const bool alive = caller->Open() && caller->Read();
            if (const auto reply = caller->Reply()) {
                if (reply->signature == (kResultSignature | asCreateObject)) ++served;
                if (reply->signature == (kResultSignature | asError)) {
                    TVariantReader r(reply->body);
                    if (r.ReadString() == busy) ++toldBusy;
                }
                return true;
            }
            return !alive;
        });
    }
    EXPECT_TRUE(open.empty()) << open.size() << " connections neither served nor refused";
    EXPECT_GE(served, 1);
    EXPECT_LE(served, PendingCap);
    EXPECT_GE(toldBusy, 1);

    auto line = Dial();
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    EXPECT_TRUE(seller.LoggedCheck());
}

// Lock names as the lock table stores them (its first 64 characters): a name of any length is
// held by one session at a time, also where it differs from another only past the 64th
// character; a user's locks are bounded.
TEST_F(ServerUnderAttack, EachLockNameIsHeldByOneSessionOnly) {
    Start(QStringLiteral("MaxLocksPerUser=5"), QString());
    auto adminLine = Dial();
    auto sellerLine = Dial();
    SessionClient admin(adminLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient seller(sellerLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(QStringLiteral("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    const auto lock = [](SessionClient& who, const QString& name, int state, QString* message = nullptr) {
        std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(state)), TDispArg::ByRef(Variant(QString()))};
        const bool free = DispatchCall(who.Server(), QStringLiteral("LockObject"), args).ToBool();
        if (message) *message = args[2].value.ToString();
        return free;
    };
    const struct {
        const char* what;
        QString name;
        QString twin; // another name of the same lock
    } names[] = {
        {"short", QStringLiteral("DOC-1"), QStringLiteral("DOC-1")},
        {"64", QString(64, u'a'), QString(64, u'a') + u'!'},
        {"65", QString(64, u'b') + u'1', QString(64, u'b') + u'2'},
        {"300", QString(300, u'в'), QString(64, u'в')},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        EXPECT_TRUE(lock(admin, n.name, 1));
        QString message;
        EXPECT_FALSE(lock(seller, n.name, 1, &message));
        EXPECT_EQ(message, n.name.left(128)) << "the holder's message";
        EXPECT_FALSE(lock(seller, n.twin, 1));
        EXPECT_FALSE(lock(seller, n.twin, 2));
        EXPECT_FALSE(lock(seller, n.name, 0)) << "not hers to let go";
        EXPECT_TRUE(lock(admin, n.twin, 0));
        EXPECT_TRUE(lock(seller, n.twin, 1));
        EXPECT_FALSE(lock(admin, n.name, 1));
        EXPECT_TRUE(lock(seller, n.name, 0));
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lock(seller, QStringLiteral("ORDER-%1").arg(i), 1)) << i;
    const QString refusal = FailureOf([&] { lock(seller, QStringLiteral("ORDER-5"), 1); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("наибольшее число блокировок (5)"))) << refusal.toStdString();
    EXPECT_TRUE(lock(seller, QStringLiteral("ORDER-0"), 0));
    EXPECT_TRUE(lock(seller, QStringLiteral("ORDER-5"), 1));
    EXPECT_TRUE(lock(admin, QStringLiteral("ORDER-6"), 1)) << "the bound is each user's own";
}

// The Public folder through the session: each user's files are held to the quota, the
// administrator's are not; deleting is the administrator's.
TEST_F(ServerUnderAttack, PublicFilesOfAUserAreHeldToTheQuota) {
    Start(QStringLiteral("PublicQuotaMB=1"), QString());
    auto line = Dial();
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    ASSERT_EQ(admin.Login(QStringLiteral("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    const auto save = [](SessionClient& who, const QString& name, int kilobytes) {
        return DispatchCall(who.Server(), QStringLiteral("SavePublicFile"),
                            {TDispArg(Variant(name)), TDispArg(Variant::FromBytes(QByteArray(kilobytes * 1024, 'p')))})
            .ToBool();
    };
    EXPECT_TRUE(save(seller, QStringLiteral("first.bin"), 700));
    const QString refusal = FailureOf([&] { save(seller, QStringLiteral("second.bin"), 700); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("больше 1.0 МБ"))) << refusal.toStdString();
    EXPECT_EQ(seller.LastError(), refusal);
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Public/second.bin"))));
    EXPECT_TRUE(save(seller, QStringLiteral("first.bin"), 900)) << "a file replaced counts no more";
    EXPECT_TRUE(save(admin, QStringLiteral("big.bin"), 2048));

    const auto remove = [](SessionClient& who, const QString& name) {
        return DispatchCall(who.Server(), QStringLiteral("DelFile"), {TDispArg(Variant(int(fdPublic))), TDispArg(Variant(name))})
            .ToBool();
    };
    EXPECT_EQ(FailureOf([&] { remove(seller, QStringLiteral("first.bin")); }), SAdminOnly);
    EXPECT_TRUE(remove(admin, QStringLiteral("first.bin")));
    EXPECT_TRUE(save(seller, QStringLiteral("second.bin"), 700));
}

} // namespace
