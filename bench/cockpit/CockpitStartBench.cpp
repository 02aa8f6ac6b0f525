// The console's cold start: each run starts the console as a new process against the demo site's
// server (its switch names the site's description) and times it until its main window is up and
// connected. Two baselines start the same way in the same run: a bare Qt main window, and that
// window logging the same user in to the same server with the plainest client (the server checks
// the password at its full strength for both the console and this baseline). Printed: every run,
// the medians and the console's ratio to each baseline against the goal (within 1.5 times).
// Without a display the programs run on the offscreen platform. Argument: the number of runs (7).

#include "common/DemoSiteServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString DemoUser = QStringLiteral("ivanova");
const QString DemoPassword = QStringLiteral("bench-1");
constexpr double GoalRatio = 1.5;

// Milliseconds from the start of `program` to its "ready"; negative when it said otherwise.
double TimeStart(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray said;
    while (!said.contains('\n')) {
        if (!process.waitForReadyRead(TDemoSiteServer::WaitMs)) break;
        said += process.readAllStandardOutput();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(TDemoSiteServer::WaitMs);
    if (!said.startsWith("ready")) {
        std::fprintf(stderr, "%s: %s%s\n", qPrintable(program), said.constData(),
                     process.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

// The site's server description "Демо" names the port its server listens on in this run.
void PointDescriptionAtTheServer(const TDemoSiteServer& site) {
    QFile file(site.Path(QStringLiteral("Bin/appserver.ini")));
    TDemoSiteServer::Require(file.open(QIODevice::ReadOnly), "cannot read appserver.ini");
    QString ini = QString::fromUtf8(file.readAll());
    file.close();
    ini.replace(QRegularExpression(QStringLiteral("^Port=\\d+$"), QRegularExpression::MultilineOption),
                QStringLiteral("Port=%1").arg(site.Port()));
    TDemoSiteServer::Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 file.write(ini.toUtf8()) > 0,
                             "cannot write appserver.ini");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    TDemoSiteServer site(QStringLiteral(VORNA_DEMOSITE_EXE), QStringLiteral(VORNA_SERVERHOST_EXE),
                         DemoPassword);
    PointDescriptionAtTheServer(site);
    QProcessEnvironment env = site.Environment();
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VORNA_BENCH_USER"), DemoUser);
    env.insert(QStringLiteral("VORNA_BENCH_PASSWORD"), DemoPassword);
    const QStringList consoleArguments{QStringLiteral("/server=Демо")};

    const QStringList loginArguments{QString::number(site.Port()),
                                     site.Path(QStringLiteral("Bin/ServerHost.crt"))};

    std::vector<double> console, bare, bareLogin;
    std::printf("%-4s %14s %14s %20s\n", "run", "console, ms", "bare Qt, ms", "bare Qt + login, ms");
    for (int i = 0; i < runs; ++i) {
        const double c = TimeStart(QStringLiteral(VORNA_CONSOLE_START_EXE), consoleArguments, env);
        const double b = TimeStart(QStringLiteral(VORNA_BARE_START_EXE), {}, env);
        const double l = TimeStart(QStringLiteral(VORNA_BARE_LOGIN_START_EXE), loginArguments, env);
        if (c < 0 || b < 0 || l < 0) {
            std::printf("run %d failed; ServerHost said:\n%s\n", i + 1, site.Said().constData());
            return 1;
        }
        console.push_back(c);
        bare.push_back(b);
        bareLogin.push_back(l);
        std::printf("%-4d %14.1f %14.1f %20.1f\n", i + 1, c, b, l);
    }
    const auto printRatio = [&](const char* baseline, const std::vector<double>& times) {
        const double ratio = Median(times) > 0 ? Median(console) / Median(times) : 0.0;
        std::printf("median: console %.1f ms, %s %.1f ms, ratio %.2fx (goal: within %.1fx) %s\n",
                    Median(console), baseline, Median(times), ratio, GoalRatio,
                    ratio <= GoalRatio ? "met" : "NOT MET");
    };
    printRatio("bare Qt main window", bare);
    printRatio("bare Qt main window with the same login", bareLogin);
    return 0;
}
