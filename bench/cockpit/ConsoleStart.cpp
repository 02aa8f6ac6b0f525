// The console started as the program starts it (its heap policy, the pool kept to the start's
// threads, splash, console ini, main window, then its start: layout, the window shown and the
// first connection by the /server switch; then, from the event loop, its packages), logging in
// with the credentials of VORNA_BENCH_USER and VORNA_BENCH_PASSWORD; "ready" once the main window
// is up, painted and connected, "offline" (and why) when the connection failed. The packages
// still load before the program ends.
//
// The start runs straight after the window is made instead of from the event loop: the same work,
// but its end is known (a connect waits for the server in event loops of its own).

#include <Cockpit.h>
#include <ConsoleHeap.h>
#include <StartAside.h>

#include <clientkit/ClientIni.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/ServerConnections.h>

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    PrepareConsoleHeap();
    QApplication app(argc, argv);
    KeepStartPoolSmall();
    PrepareServerConnectionAside();
    OpenImageFormatsAside();
    auto splash = std::make_unique<TfrmSplash>();
    auto ini =
        std::make_unique<TDeskClientIni>(splash->LoadingHandler(), splash->ErrorHandler(), false, true);
    SetLoginService(std::make_shared<TCredentialsLogin>(qEnvironmentVariable("VORNA_BENCH_USER"),
                                                        qEnvironmentVariable("VORNA_BENCH_PASSWORD")));
    splash->show();
    QCoreApplication::processEvents();
    int code = 0;
    {
        TCockpit cockpit(std::move(ini), QApplication::arguments(), std::move(splash));
        cockpit.Start();
        // Laid out and painted as it stands now, as the event loop would do next: what changed since
        // the window was first painted is painted again; the packages load from the event loop
        // after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const bool ready = cockpit.IsConnected() && cockpit.isVisible();
        std::printf(ready ? "ready\n" : "offline\n");
        std::fflush(stdout);
        // The rest of the start, as the event loop runs it: the packages and what they bring.
        while (cockpit.PackagesPending())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!ready) {
            code = 1;
            // The switch's connect is quiet about its failure: the same connect again tells why.
            try {
                cockpit.ConnectToServer(QStringLiteral("Демо"));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
        }
    }
    SetLoginService(nullptr);
    return code;
}
