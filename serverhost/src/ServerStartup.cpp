/*
 * Turns the command line and the start mode into one of four runs: the windowed server, a
 * registration switch, a service switch or the headless server. RunServerHost parses the arguments
 * and opens the log first; then the settings decide which application object is made, and the
 * chosen branch yields the exit code. A std::exception thrown on the way is logged and leaves the
 * code at ecStartFailed.
 */
#include "ServerStartup.h"

#include "HeapReturn.h"
#include "QuarvoService.h"
#include "RDMSharedObject.h"
#include "ServerInstance.h"
#include "ServerLog.h"
#include "ServerWindowed.h"
#include "SvrStartMgr.h"

#include <corelib/ConsoleSettings.h>
#include <service/InstanceLock.h>
#include <service/ServiceNotify.h>
#include <service/TerminationWatcher.h>
#include <srvcore/SvrIni.h>

#include <QCoreApplication>
#include <memory>

namespace {

void OpenLogFile() {
    const QString file = DeskClientSettings().GetInstallRoot() + QStringLiteral("/Log/ServerHost.log");
    // A log file that cannot be opened does not stop the start; it is only reported.
    if (!SetServerLogFile(file))
        WriteServerLog(StartContext +
                       QStringLiteral("журнал не ведется в файле: не удается открыть %1").arg(file));
}

int RunRegistrationSwitch(const TServerSwitches& switches) {
    // Only the settings are read: no package, store or module is loaded.
    auto shared = std::make_unique<TRDMSharedObject>(true);
    // The unique_ptr keeps ownership. The registered pointer is cleared again before the object is
    // freed on return, so it is not left dangling.
    SetSharedObject(shared.get());
    WriteServerLog(StartContext + QStringLiteral("%1: классы сервера регистрируются в процессе при каждом "
                                                 "запуске, в системе записывать нечего")
                                      .arg(switches.RegServer ? QStringLiteral("REGSERVER")
                                                              : QStringLiteral("UNREGSERVER")));
    SetSharedObject(nullptr);
    return ecNormal;
}

// The headless server, from the single-instance lock to the end of its teardown.
int RunService() {
    TTerminationWatcher watcher;
    // Declared before the server and so destroyed after it: the lock object stands through the
    // whole teardown.
    TInstanceLock lock(ServerInstanceName);
    if (CheckServerInstance(lock)) {
        WriteServerLog(StartContext + ServerTitle + QStringLiteral(" уже запущен"));
        return ecNormal;
    }
    TServerInstance server;
    if (!server.Start()) return ecStartFailed;
    // A stop signal that came during start-up skips the event loop, since a quit() made before
    // exec() would not end it.
    if (!watcher.Requested()) {
        QObject::connect(&watcher, &TTerminationWatcher::TerminationRequested,
                         [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
    }
    WriteServerLog(
        QStringLiteral("ServerHost Stop: получен сигнал %1, сервер останавливается").arg(watcher.Signal()));
    // Sent before Stop(), so that the service manager knows of the stop while the teardown is
    // still running.
    NotifyServiceStopping();
    server.Stop();
    WriteServerLog(QStringLiteral("ServerHost Stop: ") + ServerTitle + QStringLiteral(" остановлен"));
    return ecNormal;
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int RunServerHost(int& argc, char** argv) {
    // Parsed before any application object exists, because QApplication removes the options it
    // knows from argc and argv.
    const TServerSwitches switches = TServerSwitches::Parse(Arguments(argc, argv));
    OpenLogFile();
    RouteLibraryLogsToServerLog();
    // Freed memory is kept for the next reads while clients stay, and handed back when they leave.
    if (!HeapReturn().Start())
        WriteServerLog(StartContext + QStringLiteral("память, освобожденная после чтения больших выборок, "
                                                     "возвращается системе"));
    int code = ecStartFailed;
    try {
        const TServerHostIni settings(false, false);
        // A registration switch rules out the windows whatever the start mode is.
        const bool windowed =
            !switches.IsRegistrationSwitch() && settings.GetStartMode() != TQuarvoServerStartMode::smService;
        if (windowed) {
            code = RunWindowedServer(argc, argv);
        } else {
            QCoreApplication app(argc, argv);
            // Registration is tested first, so REGSERVER wins over a service switch given with it.
            if (switches.RegServer || switches.UnregServer)
                code = RunRegistrationSwitch(switches);
            else if (switches.IsServiceSwitch())
                code = RunServiceSwitch(switches, settings, QCoreApplication::applicationFilePath(),
                                        TServiceManager::FromEnvironment());
            else
                code = RunService();
        }
    } catch (const std::exception& e) {
        WriteServerError(StartContext, e);
    }
    SetServerLogFile(QString());
    return code;
}
