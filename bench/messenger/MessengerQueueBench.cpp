// The message queue of the demo site under many users: the real ServerHost on a demo site of its
// own with N users, one sender and N clients, each client on a thread of its own.
//
//   fan-out  one group send: the sender queues one message for each of the N users, one call
//            each, as the group-send window does
//   poll     every client polls at the same moment, as their timers may meet (every 2 s): the
//            presence, the message read without being removed, then removed, then "no more"
//
// Each is timed per delivered message against a bare baseline in the same run: the same number of
// round trips of an empty call (LoggedCheck) from the same sessions at the same moments. Printed
// per round and as medians; the ratio is what the queue costs over the transport.
//
// Meanwhile a bystander session reads the users list (a call under the server's store lock, as
// logins and catalogs are) over and over: its slowest call against the same call on a quiet server
// shows whether the queue holds up the rest of the server.
//
//   bench_messenger_queue [users (1000)] [rounds (3)]

#include "common/ConsoleLogin.h"
#include "common/DemoSiteServer.h"

#include <dataset/Params.h>
#include <rpc/Dispatch.h>
#include <rpc/SocketChannel.h>

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString AdminPassword = QStringLiteral("admin-bench-1");
const QString UserPassword = QStringLiteral("bench-1");

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One logged-in session on a connection of its own.
struct TSession {
    std::shared_ptr<TRpcConnection> connection;
    std::shared_ptr<IDispatch> server;

    TSession(const TDemoSiteServer& site, const QString& user, const QString& password) {
        TSocketChannelSettings channel;
        channel.host = QStringLiteral("localhost");
        channel.port = site.Port();
        channel.tls.caCertificatesFile = site.Path(QStringLiteral("Bin/ServerHost.crt"));
        channel.connectTimeoutMs = TDemoSiteServer::WaitMs;
        TRpcConnectionOptions options;
        options.callTimeoutMs = TDemoSiteServer::WaitMs;
        connection = ConnectSocket(channel, options);
        server = connection->CreateObject(QStringLiteral("quarvoserver2.QzQuarvoServer2"));
        const QString refused = ConsoleLogin(*server, user, password);
        TDemoSiteServer::Require(refused.isEmpty(), "login refused: " + user.toStdString() + ": " + refused.toStdString());
    }

    void Empty() {
        TDemoSiteServer::Require(DispatchCall(*server, QStringLiteral("LoggedCheck")).ToBool(), "session lost");
    }
    void Send(const QString& recipient, const QString& text) {
        DispatchCall(*server, QStringLiteral("SendData"),
                     {TDispArg(Variant(text)), TDispArg(Variant(recipient)), TDispArg(Variant(0)),
                      TDispArg(Variant::Null())});
    }
    int Receive(bool remove) {
        std::vector<TDispArg> args{TDispArg::ByRef(Variant(QString())), TDispArg::ByRef(Variant(QString())),
                                   TDispArg::ByRef(Variant::FromDate(0)), TDispArg::ByRef(Variant(0)),
                                   TDispArg::ByRef(Variant()),             TDispArg(Variant(remove))};
        return DispatchCall(*server, QStringLiteral("ReceiveData"), args).ToInt();
    }
    void StoreCall() {
        std::vector<TDispArg> list{TDispArg::ByRef(Variant())};
        DispatchCall(*server, QStringLiteral("GetUsersEx"), list);
    }
    void OnlineUsers() {
        std::vector<TDispArg> list{TDispArg::ByRef(Variant())};
        DispatchCall(*server, QStringLiteral("GetOnlineUsers"), list);
    }
};

QString UserName(int i) {
    return QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The N users, made by the administrator as the administration pages make them.
void MakeUsers(TSession& admin, int users) {
    for (int i = 0; i < users; ++i) {
        TParams params;
        params.CreateParam(TFieldType::ftString, QStringLiteral("Password"), TParamType::ptInput)
            ->SetAsString(UserPassword);
        params.CreateParam(TFieldType::ftInteger, QStringLiteral("DayFlags"), TParamType::ptInput)->SetAsInteger(0x80);
        std::vector<TDispArg> args{TDispArg(Variant(3)), TDispArg(Variant(QUuid::createUuid().toString().toUpper())),
                                   TDispArg(Variant(UserName(i))), TDispArg::ByRef(PackCallParams(params))};
        TDemoSiteServer::Require(DispatchCall(*admin.server, QStringLiteral("EditSecurityObject"), args).ToBool(),
                                 "user not made");
    }
}

// Runs `work(i)` for every client at the same moment, each on its thread; the wall time in ms.
double AllAtOnce(std::vector<std::unique_ptr<TSession>>& clients, const std::function<void(TSession&)>& work) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    threads.reserve(clients.size());
    for (auto& client : clients)
        threads.emplace_back([&, session = client.get()] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            try {
                work(*session);
            } catch (const std::exception&) {
                ++failed;
            }
        });
    while (ready.load() < int(clients.size()))
        std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    go = true;
    for (auto& thread : threads)
        thread.join();
    const double ms = MsSince(start);
    TDemoSiteServer::Require(failed.load() == 0, "calls failed");
    return ms;
}

// Calls `session.StoreCall()` on a thread of its own until it goes; the slowest call in ms.
class TBystander {
public:
    explicit TBystander(TSession& session)
        : m_thread([this, &session] {
              try {
                  while (!m_stop.load()) {
                      const Clock::time_point start = Clock::now();
                      session.StoreCall();
                      m_slowest = std::max(m_slowest.load(), MsSince(start));
                  }
              } catch (const std::exception& e) {
                  std::fprintf(stderr, "bystander: %s\n", e.what());
                  m_failed = true;
              }
          }) {}
    ~TBystander() { Stop(); }
    double Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        TDemoSiteServer::Require(!m_failed.load(), "the bystander failed");
        return m_slowest.load();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<double> m_slowest{0.0};
    std::thread m_thread;
};

// Runs `work` on a thread of its own and waits for it; its exception is rethrown here.
void OnAThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure) std::rethrow_exception(failure);
}

// The slowest of `calls` store calls of `session` on a quiet server, in ms.
double QuietStoreCall(TSession& session, int calls) {
    double slowest = 0.0;
    OnAThread([&] {
        for (int call = 0; call < calls; ++call) {
            const Clock::time_point start = Clock::now();
            session.StoreCall();
            slowest = std::max(slowest, MsSince(start));
        }
    });
    return slowest;
}

int Run(int users, int rounds) {
    TDemoSiteServer site(QStringLiteral(VORNA_DEMOSITE_EXE), QStringLiteral(VORNA_SERVERHOST_EXE), UserPassword,
                         1000);
    TSession admin(site, QStringLiteral("admin"), AdminPassword);
    MakeUsers(admin, users + 1);
    std::vector<std::unique_ptr<TSession>> clients(static_cast<std::size_t>(users));
    {
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int i = 0; i < users; ++i)
            threads.emplace_back([&, i] {
                try {
                    clients[std::size_t(i)] = std::make_unique<TSession>(site, UserName(i), UserPassword);
                } catch (const std::exception&) {
                    ++failed;
                }
            });
        for (auto& thread : threads)
            thread.join();
        TDemoSiteServer::Require(failed.load() == 0, "a client did not log in");
    }
    // One more user looks on; no message is sent to him. Logged in on a thread of its own, as the
    // clients are, since other threads use the session.
    std::unique_ptr<TSession> onlooker;
    OnAThread([&] { onlooker = std::make_unique<TSession>(site, UserName(users), UserPassword); });
    TSession& bystander = *onlooker;
    std::printf("bench_messenger_queue: %d users, %d rounds\n", users, rounds);
    std::vector<double> sendRatio, pollRatio, sendMs, pollMs;
    for (int round = 0; round < rounds; ++round) {
        // The baseline: as many empty round trips from the same sessions.
        Clock::time_point start = Clock::now();
        for (int i = 0; i < users; ++i)
            admin.Empty();
        const double emptySend = MsSince(start) / users;
        const double emptyPoll = AllAtOnce(clients, [](TSession& s) {
                                     for (int call = 0; call < 4; ++call)
                                         s.Empty();
                                 }) /
                                 users;

        const double quiet = QuietStoreCall(bystander, 20);

        start = Clock::now();
        double sendStall = 0.0;
        {
            TBystander watching(bystander);
            for (int i = 0; i < users; ++i)
                admin.Send(UserName(i), QStringLiteral("Собрание в 15:00"));
            sendStall = watching.Stop();
        }
        const double send = MsSince(start) / users;
        double pollStall = 0.0;
        double poll = 0.0;
        {
            TBystander watching(bystander);
            poll = AllAtOnce(clients, [](TSession& s) {
                       s.OnlineUsers();
                       TDemoSiteServer::Require(s.Receive(false) == 1, "no message");
                       s.Receive(true);
                       TDemoSiteServer::Require(s.Receive(false) == 0, "a message left");
                   }) /
                   users;
            pollStall = watching.Stop();
        }
        std::printf("round %d: fan-out %.3f ms per message (empty call %.3f ms, x%.1f); poll %.3f ms per "
                    "delivered message (4 empty calls %.3f ms, x%.1f); slowest store call of a bystander: "
                    "%.1f ms during the fan-out, %.1f ms during the poll, %.1f ms on a quiet server\n",
                    round + 1, send, emptySend, send / emptySend, poll, emptyPoll, poll / emptyPoll, sendStall,
                    pollStall, quiet);
        std::fflush(stdout);
        sendMs.push_back(send);
        pollMs.push_back(poll);
        sendRatio.push_back(send / emptySend);
        pollRatio.push_back(poll / emptyPoll);
    }
    std::printf("median: fan-out %.3f ms per message (x%.1f of an empty call); poll %.3f ms per delivered "
                "message (x%.1f of as many empty calls)\n",
                Median(sendMs), Median(sendRatio), Median(pollMs), Median(pollRatio));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int users = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    try {
        if (users <= 0 || rounds <= 0) throw std::runtime_error("usage: bench_messenger_queue [users] [rounds]");
        return Run(users, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_messenger_queue: %s\n", e.what());
        return 1;
    }
}
