// A full listener on a loopback port with a share of its places kept for clients that have
// logged in: strangers never hold more than the rest, the oldest stranger makes room for a
// newcomer and is told why, and only a server full of logged-in clients refuses one. The same
// for the sessions of the HTTP channel.

#include "rpc/HttpChannel.h"
#include "rpc/SocketServer.h"
#include "support/Loopback.h"
#include "support/TestObjects.h"

#include <QCoreApplication>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

TRpcServerSettings Server(int maxConnections, int loggedInShare, bool http = false) {
    TRpcServerSettings s = PlainServer(http);
    s.maxConnections = maxConnections;
    s.loggedInShare = loggedInShare;
    return s;
}

// A client that has logged in through its session object.
struct TMember {
    std::shared_ptr<TRpcConnection> line;
    std::shared_ptr<IDispatch> session;
};

// The failure of `call` as text; empty when it succeeded.
template <class F> QString FailureOf(F call) {
    try {
        call();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The HTTP client runs its requests in a local event loop, which needs an application object;
// another test of this program may have made it already.
void NeedApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pf_rpc_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

class ServerRoom : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { NeedApplication(); }
    std::shared_ptr<TRpcConnection> Dial(quint16 port) const {
        if (!GetParam()) return ConnectSocket(PlainClient(port));
        THttpChannelSettings c;
        c.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        c.tls.plain = true;
        return ConnectHttp(c);
    }
    TMember Member(quint16 port) const {
        TMember m{Dial(port), nullptr};
        m.session = m.line->CreateObject(Q("test.Session"));
        DispatchCall(*m.session, Q("Login"));
        return m;
    }
};

// Four places, half of them kept: two strangers at most; a third makes the first leave, who
// learns why at its next call; a member comes in past the strangers, and a server full of
// members refuses a stranger.
TEST_P(ServerRoom, TheOldestStrangerMakesRoomAndMembersKeepTheirShare) {
    TRpcSocketServer server(Server(4, 50, GetParam()));
    server.Open();
    const TMember first = Member(server.Port());

    auto oldLine = Dial(server.Port());
    auto oldCalc = oldLine->CreateObject(Q("test.Calc"));
    auto midLine = Dial(server.Port());
    auto midCalc = midLine->CreateObject(Q("test.Calc"));
    auto newLine = Dial(server.Port());
    auto newCalc = newLine->CreateObject(Q("test.Calc"));
    EXPECT_EQ(DispatchCall(*newCalc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(2))}).ToInt(), 3);
    EXPECT_EQ(DispatchCall(*midCalc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(2))}).ToInt(), 4);
    const QString told = FailureOf([&] {
        // The drop reaches the connection within a poll of its thread.
        for (int i = 0; i < 200; ++i) {
            DispatchCall(*oldCalc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))});
            std::this_thread::sleep_for(50ms);
        }
    });
    // HTTP answers the reason to the next request. A socket client is told it unasked just
    // before the line closes, which its next call may meet first.
    EXPECT_FALSE(told.isEmpty());
    if (GetParam()) EXPECT_TRUE(told.contains(Q("сервер заполнен"))) << told.toStdString();

    // A member's next connection comes in although strangers hold all they may.
    const TMember second = Member(server.Port());
    const TMember third = Member(server.Port());
    EXPECT_EQ(DispatchCall(*first.session, Q("Echo"), {TDispArg(Variant(5))}).ToInt(), 5);
    EXPECT_EQ(DispatchCall(*third.session, Q("Echo"), {TDispArg(Variant(6))}).ToInt(), 6);

    // Three members and one stranger left: the fourth member takes the stranger's place.
    const TMember fourth = Member(server.Port());
    EXPECT_EQ(DispatchCall(*fourth.session, Q("Echo"), {TDispArg(Variant(7))}).ToInt(), 7);
    // Full of members: a newcomer is refused, the members stay.
    const QString refused = FailureOf([&] { Dial(server.Port())->CreateObject(Q("test.Calc")); });
    EXPECT_TRUE(refused.contains(Q("наибольшее число подключений (4)"))) << refused.toStdString();
    for (const TMember* m : {&first, &second, &third, &fourth})
        EXPECT_EQ(DispatchCall(*m->session, Q("Echo"), {TDispArg(Variant(8))}).ToInt(), 8);
}

// A stranger of the HTTP channel on a thread of its own (its socket lives there): it makes its
// session, says so, and once told to go holds it busy in a call until gReleaseHeld, then adds.
class TBusyStranger {
public:
    explicit TBusyStranger(const std::function<std::shared_ptr<TRpcConnection>()>& dial)
        : m_thread([this, dial] {
              try {
                  auto line = dial();
                  auto calc = line->CreateObject(Q("test.Calc"));
                  m_made.set_value();
                  m_go.get_future().wait();
                  DispatchCall(*calc, Q("Hold"));
                  m_sum = DispatchCall(*calc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(3))}).ToInt();
              } catch (const std::exception& e) {
                  m_failure = QString::fromUtf8(e.what());
                  try {
                      m_made.set_value();
                  } catch (const std::future_error&) {
                  }
              }
          }) {
        m_madeDone.wait();
    }
    ~TBusyStranger() {
        if (!m_went) m_go.set_value();
        if (m_thread.joinable()) m_thread.join();
    }
    void Go() {
        m_went = true;
        const int holding = gHolding;
        m_go.set_value();
        for (int i = 0; i < 3000 && gHolding == holding; ++i) // until its call is in
            std::this_thread::sleep_for(10ms);
    }
    // The sum it got after the hold, or its failure.
    QString Outcome() {
        m_thread.join();
        return m_failure.isEmpty() ? QString::number(m_sum) : m_failure;
    }

private:
    std::promise<void> m_made;
    std::future<void> m_madeDone = m_made.get_future();
    std::promise<void> m_go;
    bool m_went = false;
    int m_sum = 0;
    QString m_failure;
    std::thread m_thread;
};

// HTTP sessions of four places, half kept: two strangers at most. While the oldest is in the
// middle of a call, a newcomer ends the next oldest idle one instead of being refused; only when
// every stranger is busy is a newcomer refused, told that the strangers' share is what is full.
TEST(ServerRoomHttp, ABusyOldestStrangerIsPassedOverForTheNextIdleOne) {
    NeedApplication();
    TRpcSocketServer server(Server(4, 50, true));
    server.Open();
    const std::function<std::shared_ptr<TRpcConnection>()> dial = [&] {
        THttpChannelSettings c;
        c.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));
        c.tls.plain = true;
        return ConnectHttp(c);
    };
    gReleaseHeld = false;
    TBusyStranger oldest(dial);
    std::this_thread::sleep_for(20ms); // strictly older than the next
    auto idleLine = dial();
    auto idle = idleLine->CreateObject(Q("test.Calc"));
    oldest.Go();

    TBusyStranger newcomer(dial);
    const QString told = FailureOf([&] {
        DispatchCall(*idle, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))});
    });
    EXPECT_TRUE(told.contains(Q("сервер заполнен"))) << told.toStdString();

    // Both strangers busy: refused, and told why.
    newcomer.Go();
    const QString refused = FailureOf([&] { dial()->CreateObject(Q("test.Calc")); });
    EXPECT_TRUE(refused.contains(Q("ожидающих входа в систему (2), и все они заняты")))
        << refused.toStdString();
    gReleaseHeld = true;
    EXPECT_EQ(oldest.Outcome(), Q("5"));
    EXPECT_EQ(newcomer.Outcome(), Q("5"));
}

INSTANTIATE_TEST_SUITE_P(SocketAndHttp, ServerRoom, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Http" : "Socket"; });

} // namespace
