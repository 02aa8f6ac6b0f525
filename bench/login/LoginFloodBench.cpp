// An honest user's logins while the server is under attack: installs the demo site (its
// passwords hashed at the site's full strength), starts the real ServerHost on it and times the
// seller's login from 127.0.0.1, first with nobody else knocking, then during each attack:
//
//   fixed   K threads, each from an address of its own (127.0.1.1 to 127.0.1.K), log in under
//           random unknown names as fast as the server answers them;
//   rotate  K threads log in under random unknown names, each attempt on a new connection from a
//           new address (127.1.t.1 to 127.1.t.250 in turn); the seller's address typed one wrong
//           password before, so it is no longer in good standing while every flooder's is;
//   slots   36 addresses hold 32 connections each that never log in (more than the server's
//           places for strangers), and open a new one whenever one is closed; the seller opens
//           a new connection for each login, as a console starting up does;
//   returning  A attackers at once (800 unless --addresses says), each attempt on a new
//           connection from a new address, as in rotate; the seller logged in before, so she is
//           a user returning within the day (goal: her p99 within 1 s, whatever the flood).
//
// Addresses are never locked out here (LoginPeerAttempts=0): the floods last as long as the run,
// and only the hashing queue and the places of the listener stand between them and the honest
// logins. Prints the p50 and p99 of the seller's logins alone and under each attack, their ratio
// (goal: p99 under attack within 3 times the p99 alone), and what the attackers got.
//
//   bench_login [--logins N] [--flooders K] [--addresses A]
//               [--attack all|fixed|rotate|slots|returning] [--server PATH]
//
// --server measures another build of ServerHost (an earlier one, to compare) on the same site.

#include "common/DemoSiteServer.h"
#include "common/ConsoleLogin.h"
#include "common/LoopbackClient.h"

#include <dataset/Params.h>
#include <rpc/Dispatch.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitMs = TDemoSiteServer::WaitMs;
const QString UserName = QStringLiteral("ivanova");
const QString Password = QStringLiteral("flood-1");
const QString SessionClass = QStringLiteral("quarvoserver2.QzQuarvoServer2");
const QHostAddress Honest(QStringLiteral("127.0.0.1"));

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    const auto at = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::shared_ptr<TRpcConnection> Connect(const TDemoSiteServer& site, const QHostAddress& from) {
    return ConnectFrom(from, site.Port(), site.Path(QStringLiteral("Bin/ServerHost.crt")), WaitMs);
}

// `count` logins of the seller, one after another on one connection, in milliseconds each.
std::vector<double> HonestLogins(const TDemoSiteServer& site, int count) {
    auto line = Connect(site, Honest);
    auto server = line->CreateObject(SessionClass);
    std::vector<double> took;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const QString error = ConsoleLogin(*server, UserName, Password);
        took.push_back(MsSince(start));
        TDemoSiteServer::Require(error.isEmpty(), "the seller was refused: " + error.toStdString());
        DispatchCall(*server, QStringLiteral("Logout"));
    }
    return took;
}

// `count` logins of the seller, each on a new connection: from the connection's start to the
// login's answer, refusals and drops tried again (counted in `retries`).
std::vector<double> FreshLogins(const TDemoSiteServer& site, int count, int& retries) {
    std::vector<double> took;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        for (;;) {
            try {
                auto line = Connect(site, Honest);
                auto server = line->CreateObject(SessionClass);
                const QString error = ConsoleLogin(*server, UserName, Password);
                TDemoSiteServer::Require(error.isEmpty(), "the seller was refused: " + error.toStdString());
                DispatchCall(*server, QStringLiteral("Logout"));
                break;
            } catch (const std::exception&) {
                ++retries;
                TDemoSiteServer::Require(MsSince(start) < WaitMs, "the seller never got in");
            }
        }
        took.push_back(MsSince(start));
    }
    return took;
}

// Attackers on threads of their own until told to stop, with the answers they got.
class TAttack {
public:
    ~TAttack() { Stop(); }
    void Stop() {
        m_stop = true;
        for (auto& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    void Print(const char* what) const {
        std::lock_guard lock(m_lock);
        int total = 0;
        for (const auto& [answer, count] : m_answers)
            total += count;
        std::printf("%s: %d answers to %zu attackers\n", what, total, m_threads.size());
        for (const auto& [answer, count] : m_answers)
            std::printf("  %6d: %s\n", count,
                        QString(answer).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).toUtf8().constData());
    }

protected:
    void Launch(int threads, const std::function<void(int index, std::map<QString, int>& answers)>& attacker) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i, attacker] {
                std::map<QString, int> answers;
                attacker(i, answers);
                std::lock_guard lock(m_lock);
                for (const auto& [answer, count] : answers)
                    m_answers[answer] += count;
            });
    }
    static QString RandomName() {
        return QStringLiteral("u%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    }
    static QString Failure(const std::exception& e) {
        return QStringLiteral("(fails) ") + QString::fromUtf8(e.what()).left(120);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_started{0};

private:
    std::vector<std::thread> m_threads;
    mutable std::mutex m_lock; // guards m_answers
    std::map<QString, int> m_answers;
};

// Wrong logins under unknown names: each attacker from one address on one connection, or
// (`rotate`) every attempt on a new connection from a new address.
class TFlood : public TAttack {
public:
    TFlood(const TDemoSiteServer& site, int flooders, bool rotate) {
        Launch(flooders, [this, &site, rotate](int index, std::map<QString, int>& answers) {
            if (rotate) {
                for (int n = 0; !m_stop; ++n) {
                    try {
                        // Attacker i's addresses: 127.(1 + i / 250).(i % 250).1 to .250 in turn.
                        auto line = Connect(site, QHostAddress(QStringLiteral("127.%1.%2.%3")
                                                                   .arg(1 + index / 250)
                                                                   .arg(index % 250)
                                                                   .arg(1 + n % 250)));
                        auto server = line->CreateObject(SessionClass);
                        if (n == 0) ++m_started;
                        ++answers[ConsoleLogin(*server, RandomName(), QStringLiteral("guess"))];
                    } catch (const std::exception& e) {
                        if (n == 0) ++m_started;
                        ++answers[Failure(e)];
                    }
                }
                return;
            }
            try {
                auto line = Connect(site, QHostAddress(QStringLiteral("127.0.1.%1").arg(index + 1)));
                auto server = line->CreateObject(SessionClass);
                ++m_started;
                while (!m_stop)
                    ++answers[ConsoleLogin(*server, RandomName(), QStringLiteral("guess"))];
            } catch (const std::exception& e) {
                ++m_started;
                ++answers[Failure(e)];
            }
        });
        while (m_started.load() < flooders)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

// Connections that never log in: `perAddress` of each of `addresses` addresses, each opened again
// when the server closed it.
class TSlotAttack : public TAttack {
public:
    TSlotAttack(const TDemoSiteServer& site, int addresses, int perAddress) {
        Launch(addresses, [this, &site, perAddress](int index, std::map<QString, int>& answers) {
            const QHostAddress from(QStringLiteral("127.2.0.%1").arg(index + 1));
            std::vector<std::shared_ptr<TRpcConnection>> lines(static_cast<std::size_t>(perAddress));
            std::vector<std::shared_ptr<IDispatch>> objects(static_cast<std::size_t>(perAddress));
            bool first = true;
            while (!m_stop) {
                for (std::size_t i = 0; i < lines.size() && !m_stop; ++i) {
                    try {
                        if (!objects[i]) {
                            lines[i] = Connect(site, from);
                            objects[i] = lines[i]->CreateObject(SessionClass);
                            ++answers[QStringLiteral("place taken")];
                        } else {
                            DispatchCall(*objects[i], QStringLiteral("LoggedCheck"));
                        }
                    } catch (const std::exception& e) {
                        ++answers[Failure(e)];
                        objects[i].reset();
                        lines[i].reset();
                    }
                }
                if (first) ++m_started;
                first = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        while (m_started.load() < addresses)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

void PrintTimes(const char* what, const std::vector<double>& took, double aloneP99) {
    const double p99 = Percentile(took, 0.99);
    std::printf("%-34s p50 %8.1f ms, p99 %8.1f ms", what, Percentile(took, 0.5), p99);
    if (aloneP99 > 0) std::printf("   p99 / alone: %.2f (goal: at most 3)", p99 / aloneP99);
    std::printf("\n");
    std::fflush(stdout);
}

int Run(int logins, int flooders, int addresses, const QString& attack, const QString& server) {
    const bool all = attack == QStringLiteral("all");
    TDemoSiteServer site(
        QStringLiteral(VORNA_DEMOSITE_EXE), server, Password, 0,
        {{QStringLiteral("MAIN"), QStringLiteral("LoginPeerAttempts"), QStringLiteral("0")}});
    std::printf("bench_login: %d logins of the seller, alone and under attack (%d flooders)\n", logins, flooders);
    std::fflush(stdout);
    HonestLogins(site, 2); // the server's first logins warm what they touch
    const std::vector<double> alone = HonestLogins(site, logins);
    const double aloneP99 = Percentile(alone, 0.99);
    PrintTimes("honest login alone:", alone, 0);

    if (all || attack == QStringLiteral("fixed")) {
        TFlood flood(site, flooders, false);
        const std::vector<double> flooded = HonestLogins(site, logins);
        flood.Stop();
        PrintTimes("honest login, fixed-address flood:", flooded, aloneP99);
        flood.Print("fixed-address flood");
    }
    if (all || attack == QStringLiteral("rotate")) {
        {
            // The seller's address loses its good standing: one wrong password.
            auto line = Connect(site, Honest);
            auto server = line->CreateObject(SessionClass);
            ConsoleLogin(*server, UserName, QStringLiteral("опечатка"));
        }
        TFlood flood(site, flooders, true);
        const std::vector<double> flooded = HonestLogins(site, logins);
        flood.Stop();
        PrintTimes("honest login, rotating flood:", flooded, aloneP99);
        flood.Print("rotating-address flood");
    }
    if (all || attack == QStringLiteral("returning")) {
        // She logged in above: the server knows her name and her address from today.
        TFlood flood(site, addresses, true);
        const std::vector<double> flooded = HonestLogins(site, logins);
        flood.Stop();
        char what[64];
        std::snprintf(what, sizeof what, "returning login, %d-address flood:", addresses);
        PrintTimes(what, flooded, aloneP99);
        std::printf("  goal: p99 within 1000 ms: %s\n",
                    Percentile(flooded, 0.99) <= 1000 ? "met" : "NOT met");
        flood.Print("rotating flood of first-time addresses");
    }
    if (all || attack == QStringLiteral("slots")) {
        int retries = 0;
        const std::vector<double> freshAlone = FreshLogins(site, logins, retries);
        PrintTimes("new connection + login alone:", freshAlone, 0);
        TSlotAttack crowd(site, 36, 32);
        retries = 0;
        const std::vector<double> crowded = FreshLogins(site, logins, retries);
        crowd.Stop();
        PrintTimes("new connection + login, slots:", crowded, Percentile(freshAlone, 0.99));
        std::printf("  the seller tried again %d times\n", retries);
        crowd.Print("slot attack (36 addresses x 32 connections)");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int logins = 40;
    int flooders = 50;
    int addresses = 800;
    QString attack = QStringLiteral("all");
    QString server = QStringLiteral(VORNA_SERVERHOST_EXE);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--logins")) logins = std::max(1, args[i + 1].toInt());
        if (args[i] == QStringLiteral("--flooders")) flooders = std::clamp(args[i + 1].toInt(), 1, 250);
        if (args[i] == QStringLiteral("--addresses")) addresses = std::clamp(args[i + 1].toInt(), 1, 2000);
        if (args[i] == QStringLiteral("--attack")) attack = args[i + 1];
        if (args[i] == QStringLiteral("--server")) server = args[i + 1];
    }
    // A descriptor per connection of the slot attack, and the server's are its own.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 8192) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        return Run(logins, flooders, addresses, attack, server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_login: %s\n", e.what());
        return 2;
    }
}
