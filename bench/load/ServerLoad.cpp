// The server under load: installs the demo site in a folder of its own, starts the real
// ServerHost on it, and runs N concurrent clients, each on a thread of its own, that log in over
// TLS (the socket channel, or with --http the HTTPS channel), choose the demo's role, open the
// shop's module and then, until the time is up, keep their session alive (LoggedCheck) once a
// period and read a provider (the goods) every few periods. Prints the latency of both kinds of
// call (p50, p99, max), calls per second, the server's memory per session and its drift after
// the warm-up, its memory once the clients have left against its memory before they came, and
// every error; the exit code is 1 when any call failed or a session was lost. The warm-up lasts
// at least until every client has logged in and read once, so that the storm of a thousand
// logins and first reads is not measured as the latency of clients at work.
//
//   ServerLoad [--clients N] [--seconds S] [--warmup S] [--period MS] [--reads-every K]
//              [--rounds R] [--in-step N] [--http [--alongside]]
//
// With --in-step, the first N clients call in step: each waits after its login for the next whole
// period of the round and then calls on whole periods, so that they all read in the same instant
// every few periods. Clients whose logins ended together do that by chance; this is the case on
// purpose, the most reads the server meets at once.
//
// With rounds, the clients come and leave R times, and the server's memory once they have left is
// printed after each round. With --alongside, the same clients then run a round over the socket
// channel of the same server, and the HTTPS latencies are printed against its own.
//
//   ServerLoad --capacity [--p99 MS] [--steps N] ...
//
// finds the server's capacity instead: rounds of the same clients, each offering twice the calls
// of the one before (half the period), until the p99 of the calls passes the goal (100 ms), a call
// fails, or the server answers less than nine tenths of what was offered (each round once the
// server has closed the connections of the one before); printed per step are
// the calls offered and answered per second and their p99, then the capacity: the most calls per
// second answered within the goal.
//
// The defaults are the full run (1000 clients for 10 minutes); CI runs a short, small one. The
// clients all come from the loopback address, so the site's limits per address are lifted.

#include "common/ConsoleLogin.h"
#include "common/DemoSiteServer.h"

#include <dataset/AppServer.h>
#include <dataset/Params.h>
#include <rpc/AppServerDispatch.h>
#include <rpc/HttpChannel.h>
#include <rpc/SocketChannel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitMs = TDemoSiteServer::WaitMs;
const QString UserName = QStringLiteral("ivanova");
const QString Password = QStringLiteral("load-1");
const QString RoleID = QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A02}");
const QString EnterpriseID = QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}");

struct TOptions {
    int clients = 1000;
    int seconds = 600;
    int warmup = 60;
    int periodMs = 1000;
    int readsEvery = 10;
    int rounds = 1;
    int inStep = 0; // the first clients that call in step
    bool http = false;
    bool capacity = false;
    bool alongside = false;
    int p99GoalMs = 100;
    int steps = 8;
};

TOptions ParseOptions(const QStringList& args) {
    TOptions o;
    const std::map<QString, int*> keys = {{QStringLiteral("--clients"), &o.clients},
                                          {QStringLiteral("--seconds"), &o.seconds},
                                          {QStringLiteral("--warmup"), &o.warmup},
                                          {QStringLiteral("--period"), &o.periodMs},
                                          {QStringLiteral("--reads-every"), &o.readsEvery},
                                          {QStringLiteral("--rounds"), &o.rounds},
                                          {QStringLiteral("--in-step"), &o.inStep},
                                          {QStringLiteral("--p99"), &o.p99GoalMs},
                                          {QStringLiteral("--steps"), &o.steps}};
    const std::map<QString, bool*> flags = {{QStringLiteral("--http"), &o.http},
                                            {QStringLiteral("--capacity"), &o.capacity},
                                            {QStringLiteral("--alongside"), &o.alongside}};
    for (int i = 1; i < args.size(); i += 2) {
        if (const auto flag = flags.find(args[i]); flag != flags.end()) {
            *flag->second = true;
            --i;
            continue;
        }
        const auto key = keys.find(args[i]);
        bool ok = false;
        const int value = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        if (key == keys.end() || !ok || value <= 0)
            throw std::runtime_error(
                "usage: ServerLoad [--clients N] [--seconds S] [--warmup S] [--period MS] "
                "[--reads-every K] [--rounds R] [--in-step N] [--http [--alongside]] "
                "[--capacity [--p99 MS] [--steps N]]");
        *key->second = value;
    }
    o.warmup = std::min(o.warmup, o.seconds);
    return o;
}

constexpr auto Require = &TDemoSiteServer::Require;

// The demo site in a temporary folder and its server on a free loopback port; a thousand logins
// at once measure the transport, not the password hash.
class TLoadSite : public TDemoSiteServer {
public:
    explicit TLoadSite(bool http)
        : TDemoSiteServer(QStringLiteral(VORNA_DEMOSITE_EXE), QStringLiteral(VORNA_SERVERHOST_EXE), Password,
                          1000,
                          {{QStringLiteral("Socket Server"), QStringLiteral("MaxConnectionsPerAddress"),
                            QStringLiteral("0")},
                           {QStringLiteral("Socket Server"), QStringLiteral("MaxPendingLoginsPerAddress"),
                            QStringLiteral("0")},
                           {QStringLiteral("Socket Server"), QStringLiteral("MaxSessionsPerUser"),
                            QStringLiteral("0")},
                           {QStringLiteral("Socket Server"), QStringLiteral("MaxSessionsPerAddress"),
                            QStringLiteral("0")}},
                          http) {}

    // The server's resident memory in bytes (0 when it cannot be read).
    qint64 ServerMemory() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(ServerProcessId()));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+) kB"),
                                     QRegularExpression::MultilineOption);
        const auto m = rss.match(QString::fromLatin1(status.readAll()));
        return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : 0;
    }

    // Connections the server still holds on the port the clients use (established, or closed by
    // the client and not yet by the server), from the kernel's table of TCP sockets.
    int HeldConnections(bool http) const {
        const quint16 port = http ? HttpPort() : Port();
        int held = 0;
        for (const QString& table : {QStringLiteral("tcp"), QStringLiteral("tcp6")}) {
            QFile file(QStringLiteral("/proc/%1/net/%2").arg(ServerProcessId()).arg(table));
            if (!file.open(QIODevice::ReadOnly)) continue;
            file.readLine(); // the heading
            while (!file.atEnd()) {
                const QList<QByteArray> fields = file.readLine().simplified().split(' ');
                if (fields.size() < 4) continue;
                const QByteArray local = fields[1];
                const QByteArray state = fields[3];
                const bool ours = local.mid(local.lastIndexOf(':') + 1).toUShort(nullptr, 16) == port;
                if (ours && (state == "01" || state == "08")) ++held; // ESTABLISHED, CLOSE_WAIT
            }
        }
        return held;
    }
};

// When the measured calls begin: after the warm-up, and not before every client has logged in and
// read once. A thousand logins and first reads at once queue behind each other for seconds; left
// in the measured window, that start-up storm, not the calls of clients at work, makes the tail.
class TMeasureWindow {
public:
    explicit TMeasureWindow(int clients) : m_waiting(clients) {}
    // A client has logged in and read once, or failed to.
    void ClientStarted() {
        std::lock_guard lock(m_lock);
        if (--m_waiting == 0) m_allStarted.notify_all();
    }
    // Waits until every client has started or `until` has come; whether they all started.
    bool WaitForClients(Clock::time_point until) {
        std::unique_lock lock(m_lock);
        return m_allStarted.wait_until(lock, until, [this] { return m_waiting <= 0; });
    }
    void Open(Clock::time_point from) { m_from = from.time_since_epoch().count(); }
    bool Measures(Clock::time_point t) const { return t.time_since_epoch().count() >= m_from; }

private:
    std::mutex m_lock; // guards m_waiting
    std::condition_variable m_allStarted;
    int m_waiting;
    std::atomic<Clock::rep> m_from{std::numeric_limits<Clock::rep>::max()};
};

// A measured call slower than SlowCallMs: when it began (seconds into the round) and what it was,
// so that a stall shared by many clients shows as one moment and can be matched with the server's.
constexpr double SlowCallMs = 50.0;
struct TSlowCall {
    double atSeconds = 0.0;
    double ms = 0.0;
    bool read = false;
};

// What the clients measured, gathered under one lock when each client ends.
struct TResults {
    std::mutex lock; // guards everything below
    std::vector<double> keepAliveMs;
    std::vector<double> readMs;
    std::vector<TSlowCall> slow; // the measured calls over SlowCallMs
    qint64 calls = 0;            // after the warm-up
    int loggedIn = 0;
    int lost = 0;
    std::map<std::string, int> errors;
};

double Percentile(std::vector<double>& values, double share) {
    if (values.empty()) return 0.0;
    const auto at = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

class TLoadClient {
public:
    TLoadClient(const TLoadSite& site, const TOptions& options, TMeasureWindow& window,
                Clock::time_point start, Clock::time_point end, bool inStep)
        : m_site(site), m_options(options), m_window(window), m_start(start), m_end(end), m_inStep(inStep) {}

    void Run(TResults& results) {
        bool loggedIn = false;
        bool started = false;
        try {
            Open();
            loggedIn = true;
            const auto period = std::chrono::milliseconds(m_options.periodMs);
            // A client in step calls at the round's whole periods from the next one on, and reads at
            // the same ones as the others in step.
            const auto firstStep = (Clock::now() - m_start) / period + 1;
            const Clock::time_point steps = m_start + firstStep * period;
            if (m_inStep) std::this_thread::sleep_until(steps);
            const auto reads = [&](int tick) {
                return m_inStep ? tick == 0 || (firstStep + tick) % m_options.readsEvery == 0
                                : tick % m_options.readsEvery == 0;
            };
            // Every client reads at least once, however late its login came.
            for (int tick = 0; tick == 0 || Clock::now() < m_end; ++tick) {
                Timed(m_keepAlive, false, [&] {
                    Require(DispatchCall(*m_server, QStringLiteral("LoggedCheck")).ToBool(), "session ended");
                });
                if (reads(tick)) Timed(m_reads, true, [&] { ReadGoods(); });
                if (!std::exchange(started, true)) m_window.ClientStarted();
                std::this_thread::sleep_until(
                    std::min(m_end, m_inStep ? steps + (tick + 1) * period : m_last + period));
            }
        } catch (const std::exception& e) {
            m_error = e.what();
        }
        if (!started) m_window.ClientStarted();
        Close();
        std::lock_guard lock(results.lock);
        results.keepAliveMs.insert(results.keepAliveMs.end(), m_keepAlive.begin(), m_keepAlive.end());
        results.readMs.insert(results.readMs.end(), m_reads.begin(), m_reads.end());
        results.slow.insert(results.slow.end(), m_slow.begin(), m_slow.end());
        results.calls += qint64(m_keepAlive.size() + m_reads.size());
        results.loggedIn += loggedIn ? 1 : 0;
        if (!m_error.empty()) {
            ++results.errors[m_error];
            if (loggedIn) ++results.lost;
        }
    }

private:
    // The client leaves: its objects go, and so does its session on the server. On its own
    // thread, where the HTTP channel lives.
    void Close() {
        m_app.reset();
        m_server.reset();
        if (!m_connection) return;
        try {
            m_connection->Close();
        } catch (const std::exception& e) {
            if (m_error.empty()) m_error = std::string("closing: ") + e.what();
        }
        m_connection.reset();
    }

    void Open() {
        TRpcConnectionOptions options;
        options.callTimeoutMs = WaitMs;
        const QString ca = m_site.Path(QStringLiteral("Bin/ServerHost.crt"));
        if (m_options.http) {
            THttpChannelSettings channel;
            channel.url = QUrl(QStringLiteral("https://localhost:%1/").arg(m_site.HttpPort()));
            channel.tls.caCertificatesFile = ca;
            m_connection = ConnectHttp(channel, options);
        } else {
            TSocketChannelSettings channel;
            channel.host = QStringLiteral("localhost");
            channel.port = m_site.Port();
            channel.tls.caCertificatesFile = ca;
            channel.connectTimeoutMs = WaitMs;
            m_connection = ConnectSocket(channel, options);
        }
        m_server = m_connection->CreateObject(QStringLiteral("quarvoserver2.QzQuarvoServer2"));
        m_app = std::make_unique<TRemoteAppServer>(m_server);
        const QString refused = ConsoleLogin(*m_server, UserName, Password);
        Require(refused.isEmpty(), "login refused: " + refused.toStdString());
        std::vector<TDispArg> profile{TDispArg(Variant(RoleID)), TDispArg(Variant(EnterpriseID)),
                                      TDispArg(Variant(QStringLiteral("Продавцы"))),
                                      TDispArg(Variant(QStringLiteral("Демо-магазин"))),
                                      TDispArg::ByRef(Variant())};
        DispatchCall(*m_server, QStringLiteral("SelectProfile"), profile);
        DispatchCall(*m_server, QStringLiteral("CreateBusinessModule"),
                     {TDispArg(Variant(QStringLiteral("SHOP"))), TDispArg(Variant())});
    }

    void ReadGoods() {
        int count = 0;
        Variant params, owner;
        const Variant packet = m_app->AS_GetRecords(QStringLiteral("pvdGoods"), -1, count,
                                                    grMetaData | grReset, QString(), params, owner);
        Require(!packet.IsEmptyOrNull(), "no rows from pvdGoods");
    }

    template <class F> void Timed(std::vector<double>& into, bool read, F call) {
        m_last = Clock::now();
        call();
        if (!m_window.Measures(m_last)) return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_last).count();
        into.push_back(ms);
        if (ms > SlowCallMs)
            m_slow.push_back({std::chrono::duration<double>(m_last - m_start).count(), ms, read});
    }

    const TLoadSite& m_site;
    const TOptions& m_options;
    TMeasureWindow& m_window;
    const Clock::time_point m_start;
    const Clock::time_point m_end;
    const bool m_inStep;
    Clock::time_point m_last = Clock::now();
    std::shared_ptr<TRpcConnection> m_connection;
    std::shared_ptr<IDispatch> m_server;
    std::unique_ptr<TRemoteAppServer> m_app;
    std::vector<double> m_keepAlive;
    std::vector<double> m_reads;
    std::vector<TSlowCall> m_slow;
    std::string m_error;
};

double Mb(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// The server's memory once it has settled: read until it has not moved by more than 256 KB for
// six seconds, longer than the server's interval for handing memory back (at most a minute).
qint64 SettledMemory(const TLoadSite& site) {
    qint64 last = site.ServerMemory();
    auto steadySince = Clock::now();
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until && Clock::now() - steadySince < std::chrono::seconds(6)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const qint64 now = site.ServerMemory();
        if (std::abs(now - last) > 256 * 1024) {
            last = now;
            steadySince = Clock::now();
        }
    }
    return last;
}

// The measured calls slower than SlowCallMs, by the second of the round in which they began: one
// stall shared by many clients is one line with many calls.
void PrintSlowCalls(const std::vector<TSlowCall>& slow) {
    std::map<int, std::vector<const TSlowCall*>> bySecond;
    for (const TSlowCall& call : slow)
        bySecond[int(call.atSeconds)].push_back(&call);
    std::printf("calls over %.0f ms: %zu in %zu second(s) of the round\n", SlowCallMs, slow.size(),
                bySecond.size());
    for (const auto& [second, calls] : bySecond) {
        int reads = 0;
        double longest = 0.0;
        for (const TSlowCall* call : calls) {
            reads += call->read ? 1 : 0;
            longest = std::max(longest, call->ms);
        }
        std::printf("  at %d s: %d reads, %d keep-alives, the longest %.0f ms\n", second, reads,
                    int(calls.size()) - reads, longest);
    }
}

// What a round measured after its warm-up.
struct TRoundFigures {
    int failures = 0; // errors, and clients that did not log in
    double callsPerSecond = 0.0;
    double p99Ms = 0.0; // of every call
    double keepAliveP99Ms = 0.0;
    double keepAliveP50Ms = 0.0;
};

// One round: the clients come, work until the time is up and leave. Its figures are printed and
// answered.
TRoundFigures RunRound(const TLoadSite& site, const TOptions& options, qint64 idleMemory) {
    TResults results;
    TMeasureWindow window(options.clients);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(options.seconds);
    std::vector<std::unique_ptr<TLoadClient>> clients;
    std::vector<std::thread> threads;
    for (int i = 0; i < options.clients; ++i) {
        clients.push_back(
            std::make_unique<TLoadClient>(site, options, window, start, end, i < options.inStep));
        threads.emplace_back([&results, client = clients.back().get()] { client->Run(results); });
    }
    const bool allStarted = window.WaitForClients(end);
    const double startSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Clock::time_point measureFrom =
        std::min(end, std::max(Clock::now(), start + std::chrono::seconds(options.warmup)));
    std::this_thread::sleep_until(measureFrom);
    window.Open(measureFrom);
    const qint64 warmMemory = site.ServerMemory();
    std::this_thread::sleep_until(end);
    const qint64 endMemory = site.ServerMemory();
    for (auto& thread : threads)
        thread.join();
    clients.clear();
    const double measuredSeconds = std::max(1.0, std::chrono::duration<double>(end - measureFrom).count());

    std::printf("sessions logged in: %d of %d, lost: %d\n", results.loggedIn, options.clients, results.lost);
    std::printf("every client had logged in and read once after %.1f s%s; calls measured for the last %.1f s\n",
                startSeconds, allStarted ? "" : " (not all by the end)", measuredSeconds);
    std::printf("keep-alive: %zu calls, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", results.keepAliveMs.size(),
                Percentile(results.keepAliveMs, 0.5), Percentile(results.keepAliveMs, 0.99),
                Percentile(results.keepAliveMs, 1.0));
    std::printf("provider reads: %zu calls, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", results.readMs.size(),
                Percentile(results.readMs, 0.5), Percentile(results.readMs, 0.99),
                Percentile(results.readMs, 1.0));
    std::printf("calls per second: %.0f\n", double(results.calls) / measuredSeconds);
    PrintSlowCalls(results.slow);
    std::printf(
        "server memory: %.1f MB idle, %.1f MB after the warm-up, %.1f MB at the end (drift %+.1f MB); "
        "%.1f KB per session\n",
        Mb(idleMemory), Mb(warmMemory), Mb(endMemory), Mb(endMemory - warmMemory),
        double(warmMemory - idleMemory) / 1024.0 / std::max(1, results.loggedIn));
    int errorCount = 0;
    for (const auto& [text, count] : results.errors) {
        std::printf("error (%d clients): %s\n", count, text.c_str());
        errorCount += count;
    }
    std::printf("errors: %d\n", errorCount);
    std::vector<double> every = results.keepAliveMs;
    every.insert(every.end(), results.readMs.begin(), results.readMs.end());
    return {errorCount + (options.clients - results.loggedIn), double(results.calls) / measuredSeconds,
            Percentile(every, 0.99), Percentile(results.keepAliveMs, 0.99), Percentile(results.keepAliveMs, 0.5)};
}

// The calls per second the clients offer: a keep-alive every period, and a read every few.
double OfferedCallsPerSecond(const TOptions& options) {
    return double(options.clients) * 1000.0 / double(options.periodMs) * (1.0 + 1.0 / double(options.readsEvery));
}

// Waits until the server has let go of the clients of the round before (at most two minutes), so
// that they no longer count against its cap on connections; whether it did.
bool WaitForClientsGone(const TLoadSite& site, const TOptions& options) {
    const auto start = Clock::now();
    int held = site.HeldConnections(options.http);
    while (held > 0 && Clock::now() - start < std::chrono::minutes(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = site.HeldConnections(options.http);
    }
    // The server counts a client until its thread has ended, a moment after the socket.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("the clients before left the server in %.1f s%s\n",
                std::chrono::duration<double>(Clock::now() - start).count(),
                held > 0 ? qPrintable(QStringLiteral(" (%1 connections still held)").arg(held)) : "");
    return held == 0;
}

// Rounds offering twice the calls of the one before, until the server no longer answers them
// within the goal; the most calls per second answered within it is the capacity. Each round
// starts once the server has closed the connections and sessions of the one before. The number
// of failures is answered.
int FindCapacity(const TLoadSite& site, const TOptions& options, qint64 idleMemory) {
    std::printf("capacity: the most calls per second answered with a p99 within %d ms\n", options.p99GoalMs);
    double capacity = 0.0;
    int failures = 0;
    TOptions step = options;
    for (int i = 1; i <= options.steps && step.periodMs >= 1; ++i, step.periodMs /= 2) {
        std::printf("-- step %d: a keep-alive every %d ms\n", i, step.periodMs);
        std::fflush(stdout);
        const double offered = OfferedCallsPerSecond(step);
        if (i > 1 && !WaitForClientsGone(site, step)) ++failures;
        const TRoundFigures f = RunRound(site, step, idleMemory);
        const bool withinGoal = f.failures == 0 && f.p99Ms <= double(options.p99GoalMs);
        const bool keptUp = f.callsPerSecond >= 0.9 * offered;
        std::printf("step %d: offered %.0f calls/s, answered %.0f calls/s, p99 %.2f ms%s%s\n", i, offered,
                    f.callsPerSecond, f.p99Ms, withinGoal ? "" : " (past the goal)",
                    keptUp ? "" : " (fell behind what was offered)");
        std::fflush(stdout);
        failures += f.failures;
        if (!withinGoal) break;
        capacity = std::max(capacity, f.callsPerSecond);
        if (!keptUp) break;
    }
    std::printf("server capacity: %.0f calls per second within a p99 of %d ms (%d clients)\n", capacity,
                options.p99GoalMs, options.clients);
    return failures;
}

int Run(const TOptions& options) {
    TLoadSite site(options.http);
    const qint64 idleMemory = SettledMemory(site);
    std::printf("ServerLoad: %d clients over %s for %d s (warm-up %d s), a keep-alive every %d ms, a read every "
                "%d, %d round(s)\n",
                options.clients, options.http ? "HTTPS" : "the socket channel (TLS)", options.seconds,
                options.warmup, options.periodMs, options.readsEvery, options.rounds);
    std::fflush(stdout);
    if (options.capacity) {
        const int failures = FindCapacity(site, options, idleMemory);
        if (failures > 0) std::printf("ServerHost said:\n%s\n", site.Said().constData());
        return failures == 0 ? 0 : 1;
    }
    int failures = 0;
    qint64 leftMemory = idleMemory;
    TRoundFigures last;
    for (int round = 1; round <= options.rounds; ++round) {
        std::printf("-- round %d\n", round);
        last = RunRound(site, options, idleMemory);
        failures += last.failures;
        leftMemory = SettledMemory(site);
        std::printf("server memory after the clients left: %.1f MB (%+.1f%% of the %.1f MB before they came)\n",
                    Mb(leftMemory), 100.0 * double(leftMemory - idleMemory) / double(std::max<qint64>(idleMemory, 1)),
                    Mb(idleMemory));
        std::fflush(stdout);
    }
    const double ratio = double(leftMemory) / double(std::max<qint64>(idleMemory, 1));
    std::printf("memory after the clients left / before they came: %.2f (goal: at most 1.20)\n", ratio);
    if (options.http && options.alongside) {
        TOptions sockets = options;
        sockets.http = false;
        std::printf("-- alongside: the same clients over the socket channel (TLS) of the same server\n");
        std::fflush(stdout);
        if (!WaitForClientsGone(site, options)) ++failures;
        const qint64 beforeSockets = SettledMemory(site);
        const TRoundFigures plain = RunRound(site, sockets, beforeSockets);
        failures += plain.failures;
        std::printf("socket channel: memory after its clients left / before they came: %.2f\n",
                    double(SettledMemory(site)) / double(std::max<qint64>(beforeSockets, 1)));
        const auto ratioOf = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
        std::printf("keep-alive HTTPS / socket channel: p50 %.2f / %.2f ms (%.2fx), p99 %.2f / %.2f ms (%.2fx); "
                    "every call p99 %.2f / %.2f ms (%.2fx)\n",
                    last.keepAliveP50Ms, plain.keepAliveP50Ms, ratioOf(last.keepAliveP50Ms, plain.keepAliveP50Ms),
                    last.keepAliveP99Ms, plain.keepAliveP99Ms, ratioOf(last.keepAliveP99Ms, plain.keepAliveP99Ms),
                    last.p99Ms, plain.p99Ms, ratioOf(last.p99Ms, plain.p99Ms));
    }
    if (failures > 0) std::printf("ServerHost said:\n%s\n", site.Said().constData());
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return Run(ParseOptions(app.arguments()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ServerLoad: %s\n", e.what());
        return 2;
    }
}
