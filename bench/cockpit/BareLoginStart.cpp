// The second baseline of the console's start: the bare Qt main window, shown and painted, that
// then logs the same user in to the same server over the same TLS channel, the plainest client
// there is (one connection, one session object, one login call), then "ready". The console's start
// does this work too: the server checks the password at its full strength, which no window can
// skip. Arguments: the server's port, the certificate to trust; the user and the password come
// from VORNA_BENCH_USER and VORNA_BENCH_PASSWORD.

#include "BareWindow.h"
#include "common/ConsoleLogin.h"
#include "common/LoopbackClient.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    ShowBareMainWindow(window);
    if (argc < 3) {
        std::fprintf(stderr, "usage: cockpitstart_bare_login <port> <certificate>\n");
        return 2;
    }
    constexpr int WaitMs = 30000;
    try {
        auto line = ConnectFrom(QHostAddress::LocalHost, quint16(QString::fromLocal8Bit(argv[1]).toUInt()),
                                QString::fromLocal8Bit(argv[2]), WaitMs);
        auto server = line->CreateObject(QStringLiteral("quarvoserver2.QzQuarvoServer2"));
        const QString error = ConsoleLogin(*server, qEnvironmentVariable("VORNA_BENCH_USER"),
                                           qEnvironmentVariable("VORNA_BENCH_PASSWORD"));
        if (!error.isEmpty()) {
            std::printf("offline\n%s\n", qUtf8Printable(error));
            return 1;
        }
    } catch (const std::exception& e) {
        std::printf("offline\n%s\n", e.what());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return 0;
}
