// An honest user's logins while 50 addresses flood the server with unknown names: installs the
// demo site (its passwords hashed at the site's full strength), starts the real ServerHost on it
// and times the seller's login from 127.0.0.1, first with nobody else knocking, then while 50
// threads, each from an address of its own (127.0.1.1 to 127.0.1.50), log in under random unknown
// names as fast as the server answers them. Addresses are never locked out here
// (LoginPeerAttempts=0): the flood lasts as long as the run, and only the hashing pool's queues
// stand between it and the honest logins. Prints the p50 and p99 of both runs, their ratio against
// the goal (p99 under the flood within 3 times the p99 without it), and what the flood got.
//
//   bench_login [--logins N] [--flooders K]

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
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitMs = TDemoSiteServer::WaitMs;
const QString UserName = QStringLiteral("ivanova");
const QString Password = QStringLiteral("flood-1");
const QString SessionClass = QStringLiteral("quarvoserver2.QzQuarvoServer2");

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    const auto at = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// `count` logins of the seller, one after another on one connection, in milliseconds each.
std::vector<double> HonestLogins(const TDemoSiteServer& site, int count) {
    auto line = ConnectFrom(QHostAddress(QStringLiteral("127.0.0.1")), site.Port(),
                            site.Path(QStringLiteral("Bin/ServerHost.crt")), WaitMs);
    auto server = line->CreateObject(SessionClass);
    std::vector<double> took;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const QString error = ConsoleLogin(*server, UserName, Password);
        took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        TDemoSiteServer::Require(error.isEmpty(), "the seller was refused: " + error.toStdString());
        DispatchCall(*server, QStringLiteral("Logout"));
    }
    return took;
}

// The flood: each thread logs in from an address of its own under random names until told to stop.
class TFlood {
public:
    TFlood(const TDemoSiteServer& site, int flooders) {
        for (int i = 0; i < flooders; ++i)
            m_threads.emplace_back([this, &site, i] { Knock(site, i); });
        // Every flooder is knocking before the honest logins are timed.
        while (m_connected.load() < flooders && m_failed.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~TFlood() { Stop(); }

    void Stop() {
        m_stop = true;
        for (auto& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    void Print() const {
        std::lock_guard lock(m_lock);
        int total = 0;
        for (const auto& [answer, count] : m_answers)
            total += count;
        std::printf("flood: %d logins under unknown names from %zu addresses\n", total, m_threads.size());
        for (const auto& [answer, count] : m_answers)
            std::printf("  %6d answered: %s\n", count, QString(answer).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).toUtf8().constData());
        if (m_failed.load() > 0) std::printf("  %d flooders failed: %s\n", m_failed.load(), m_lastFailure.c_str());
    }

private:
    void Knock(const TDemoSiteServer& site, int index) {
        try {
            const QHostAddress from(QStringLiteral("127.0.1.%1").arg(index + 1));
            auto line = ConnectFrom(from, site.Port(), site.Path(QStringLiteral("Bin/ServerHost.crt")), WaitMs);
            auto server = line->CreateObject(SessionClass);
            ++m_connected;
            std::map<QString, int> answers;
            while (!m_stop) {
                const QString name = QStringLiteral("u%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
                ++answers[ConsoleLogin(*server, name, QStringLiteral("guess"))];
            }
            std::lock_guard lock(m_lock);
            for (const auto& [answer, count] : answers)
                m_answers[answer] += count;
        } catch (const std::exception& e) {
            ++m_failed;
            std::lock_guard lock(m_lock);
            m_lastFailure = e.what();
        }
    }

    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connected{0};
    std::atomic<int> m_failed{0};
    mutable std::mutex m_lock; // guards m_answers and m_lastFailure
    std::map<QString, int> m_answers;
    std::string m_lastFailure;
};

int Run(int logins, int flooders) {
    // The flood's addresses are never locked out, and each may hold its connection.
    TDemoSiteServer site(QStringLiteral(VORNA_DEMOSITE_EXE), QStringLiteral(VORNA_SERVERHOST_EXE), Password, 0,
                         {{QStringLiteral("MAIN"), QStringLiteral("LoginPeerAttempts"), QStringLiteral("0")}});
    std::printf("bench_login: %d logins of the seller, alone and under a flood of unknown names from %d addresses\n",
                logins, flooders);
    std::fflush(stdout);
    HonestLogins(site, 2); // the server's first logins warm what they touch
    const std::vector<double> alone = HonestLogins(site, logins);
    std::vector<double> flooded;
    {
        TFlood flood(site, flooders);
        flooded = HonestLogins(site, logins);
        flood.Stop();
        flood.Print();
    }
    const double aloneP99 = Percentile(alone, 0.99);
    const double floodedP99 = Percentile(flooded, 0.99);
    std::printf("honest login alone:        p50 %8.1f ms, p99 %8.1f ms\n", Percentile(alone, 0.5), aloneP99);
    std::printf("honest login under flood:  p50 %8.1f ms, p99 %8.1f ms\n", Percentile(flooded, 0.5), floodedP99);
    std::printf("p99 under flood / alone: %.2f (goal: at most 3)\n", floodedP99 / std::max(aloneP99, 0.001));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int logins = 40;
    int flooders = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--logins")) logins = std::max(1, args[i + 1].toInt());
        if (args[i] == QStringLiteral("--flooders")) flooders = std::clamp(args[i + 1].toInt(), 1, 250);
    }
    try {
        return Run(logins, flooders);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_login: %s\n", e.what());
        return 2;
    }
}
