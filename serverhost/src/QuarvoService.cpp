/*
 * Describes the running server as a service unit and has the service manager install or remove it.
 * RunServiceSwitch compares the start mode with smService first; then it hands the unit built by
 * QuarvoServiceUnit to InstallService, or just the service name to UninstallService. A service
 * error ends as a log line and exit code 1, while other exceptions pass on to the caller.
 */
#include "QuarvoService.h"

#include "ServerLog.h"
#include "SvrStartMgr.h"

#include <corelib/ConsoleSettings.h>
#include <service/ServiceError.h>
#include <service/ServiceNotify.h>
#include <srvcore/SvrIni.h>

#include <QFileInfo>

TServiceUnit QuarvoServiceUnit(const QString& program) {
    TServiceUnit unit;
    unit.Name = QuarvoServiceName;
    unit.Description = QuarvoServiceDisplayName;
    unit.ExecStart = {QFileInfo(program).absoluteFilePath()};
    const QString root = DeskClientSettings().GetInstallRoot();
    unit.Environment << QStringLiteral("VORNA_INSTALL_ROOT=") + root;
    // A service need not start in this process's working folder, so hive paths are made absolute:
    // hives/m.ini given in /srv becomes /srv/hives/m.ini. An unset or empty variable adds no
    // entry.
    for (const char* hive : {"VORNA_MACHINE_HIVE", "VORNA_USER_HIVE"})
        if (const QString file = qEnvironmentVariable(hive); !file.isEmpty())
            unit.Environment << QLatin1String(hive) + u'=' + QFileInfo(file).absoluteFilePath();
    unit.User = QFileInfo(root).owner();
    unit.NotifyReady = ServiceNotifySupported();
    return unit;
}

int RunServiceSwitch(const TServerSwitches& switches, const TServerHostIni& settings, const QString& program,
                     const TServiceManager& manager) {
    if (settings.GetStartMode() != TQuarvoServerStartMode::smService) {
        WriteServerLog(
            QStringLiteral("ServerHost: служба не %1: в разделе MAIN файла настроек не выбран режим "
                           "службы (Start=Service)")
                .arg(switches.Install ? QStringLiteral("установлена") : QStringLiteral("удалена")));
        return 0;
    }
    try {
        if (switches.Install) {
            InstallService(QuarvoServiceUnit(program), manager);
            WriteServerLog(QStringLiteral("ServerHost: служба %1 установлена: %2")
                               .arg(QuarvoServiceName, manager.UnitFile(QuarvoServiceName)));
        } else {
            UninstallService(QuarvoServiceName, manager);
            WriteServerLog(QStringLiteral("ServerHost: служба %1 удалена").arg(QuarvoServiceName));
        }
        return 0;
    } catch (const EServiceError& e) {
        WriteServerLog(QStringLiteral("ServerHost: ") + e.Message());
        return 1;
    }
}
