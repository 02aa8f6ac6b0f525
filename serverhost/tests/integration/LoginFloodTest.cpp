// The real ServerHost on the demo site while its logins and places are under attack, over
// loopback, with 127.0.x.y standing in for many client addresses: an honest login from an
// address that once typed a wrong password is answered while a flood changes its address at
// every attempt; a full server still lets a logged-in user's next session in, and an honest
// login from a new address; a user's sessions are bounded.

#include "support/DemoSiteTest.h"
#include "support/SessionClient.h"

#include "QzQuarvoServer2.h"

#include <rpc/SocketChannel.h>
#include <srvcore/QzAppServerSecurity.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int WaitMs = 300000; // a sanitized server on a busy machine

// A plain connection to the server's port from the loopback address `from`.
std::shared_ptr<TRpcConnection> DialFrom(const QString& from, quint16 port) {
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->bind(QHostAddress(from))) throw std::runtime_error("cannot bind " + from.toStdString());
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket->waitForConnected(WaitMs))
        throw std::runtime_error("no connection from " + from.toStdString() + ": " + socket->errorString().toStdString());
    TRpcConnectionOptions options;
    options.callTimeoutMs = WaitMs;
    return TRpcConnection::Create(std::make_unique<TSocketTransport>(std::move(socket), kDefaultMaxBlockBody, WaitMs),
                                  options);
}

class LoginFlood : public DemoSiteTest {
protected:
    void Start(const QString& main, const QString& socket) {
        if (!main.isEmpty()) site.AddSettings(QStringLiteral("MAIN"), main);
        site.AddSettings(QStringLiteral("Socket Server"), QStringLiteral("TlsPlain=1\n") + socket);
        port = site.StartOnFreePort();
    }
};

// Wrong logins under unknown names, each from a new address on a new connection, until told
// to stop.
class TRotatingFlood {
public:
    TRotatingFlood(quint16 port, int threads) {
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([this, port, t] {
                for (int n = 0; !m_stop; ++n) {
                    try {
                        auto line = DialFrom(QStringLiteral("127.0.%1.%2").arg(10 + t).arg(1 + n % 250), port);
                        SessionClient guesser(line->CreateObject(QzQuarvoServer2ProgID));
                        guesser.Login(QStringLiteral("u%1").arg(QRandomGenerator::global()->generate(), 0, 36),
                                      QStringLiteral("guess"));
                        ++m_attempts;
                    } catch (const std::exception&) {
                        ++m_failures; // refused or dropped: the flood goes on
                    }
                }
            });
    }
    ~TRotatingFlood() { Stop(); }
    void Stop() {
        m_stop = true;
        for (auto& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    int Attempts() const { return m_attempts; }

private:
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_failures{0};
};

// The seller's address typed a wrong password once, so it is no longer in good standing; the
// flood's fresh addresses all are. Her login is still answered, and rightly, while the flood
// keeps both hashing threads busy.
TEST_F(LoginFlood, AnHonestLoginIsAnsweredWhileARotatingAddressFloodRuns) {
    Start(QStringLiteral("LoginHashThreads=2"), QString());
    const QString honest = QStringLiteral("127.0.0.5");
    {
        auto line = DialFrom(honest, port);
        SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
        EXPECT_NE(seller.Login(QStringLiteral("ivanova"), QStringLiteral("опечатка")), 0);
        EXPECT_EQ(seller.LastError(), _SLoginPass);
    }
    TRotatingFlood flood(port, 12);
    QElapsedTimer clock;
    clock.start();
    while (flood.Attempts() < 24 && clock.elapsed() < 120000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(flood.Attempts(), 24) << "the flood did not get going";

    auto line = DialFrom(honest, port);
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    clock.restart();
    const int result = seller.Login(QStringLiteral("ivanova"), SellerPassword);
    const qint64 took = clock.elapsed();
    const int attemptsMeanwhile = flood.Attempts();
    flood.Stop();
    EXPECT_EQ(result, 0) << seller.LastError().toStdString();
    // A few of the flood's turns, not its end; generous for a sanitized server.
    EXPECT_LT(took, 30000) << "the login waited " << took << " ms";
    EXPECT_GT(attemptsMeanwhile, 24) << "the flood stood still meanwhile";
}

// Eight places, a quarter kept for logged-in clients; strangers of ten addresses knock over and
// over. The seller's next session and an honest login from a new address still get in; past
// her own bound of sessions she is told so.
TEST_F(LoginFlood, AFullServerAdmitsALoggedInUsersNextSessionAndANewAddress) {
    Start(QString(), QStringLiteral("MaxConnections=8\nLoggedInShare=25\nMaxConnectionsPerAddress=0\n"
                                    "MaxPendingLoginsPerAddress=2\nMaxSessionsPerUser=3\nLoginTimeout=600"));
    auto firstLine = DialFrom(QStringLiteral("127.0.0.1"), port);
    SessionClient first(firstLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(first.Login(QStringLiteral("ivanova"), SellerPassword), 0) << first.LastError().toStdString();

    // Strangers take every place they may, and keep knocking: each newcomer drops the oldest.
    std::vector<std::shared_ptr<TRpcConnection>> strangers;
    std::vector<std::shared_ptr<IDispatch>> objects;
    int refused = 0;
    for (int round = 0; round < 2; ++round)
        for (int a = 1; a <= 10; ++a)
            for (int i = 0; i < 2; ++i) {
                try {
                    auto line = DialFrom(QStringLiteral("127.0.20.%1").arg(a), port);
                    objects.push_back(line->CreateObject(QzQuarvoServer2ProgID));
                    strangers.push_back(std::move(line));
                } catch (const std::exception&) {
                    ++refused;
                }
            }

    auto secondLine = DialFrom(QStringLiteral("127.0.0.1"), port);
    SessionClient second(secondLine->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_EQ(second.Login(QStringLiteral("ivanova"), SellerPassword), 0) << second.LastError().toStdString();
    auto newcomerLine = DialFrom(QStringLiteral("127.0.30.1"), port);
    SessionClient newcomer(newcomerLine->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_EQ(newcomer.Login(QStringLiteral("admin"), AdminPassword), 0) << newcomer.LastError().toStdString();
    EXPECT_TRUE(first.LoggedCheck());

    auto thirdLine = DialFrom(QStringLiteral("127.0.0.2"), port);
    SessionClient third(thirdLine->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_EQ(third.Login(QStringLiteral("ivanova"), SellerPassword), 0) << third.LastError().toStdString();
    auto fourthLine = DialFrom(QStringLiteral("127.0.0.3"), port);
    SessionClient fourth(fourthLine->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_NE(fourth.Login(QStringLiteral("ivanova"), SellerPassword), 0);
    EXPECT_TRUE(fourth.LastError().contains(QStringLiteral("наибольшее число сеансов (3)")))
        << fourth.LastError().toStdString();
    EXPECT_FALSE(fourth.LoggedCheck());
    EXPECT_TRUE(site.Output().contains(QStringLiteral("достиг предела сеансов")));
    EXPECT_TRUE(site.Output().contains(QStringLiteral("127.0.20.")))
        << "the drops of strangers are logged with their address";
}

} // namespace
