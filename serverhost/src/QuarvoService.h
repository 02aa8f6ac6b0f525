#pragma once
// Unit QuarvoService: the server as a service of the system's service manager ("QzQuarvoService",
// "VORNA Application Server"). The switches INSTALL and UNINSTALL write or remove its unit, and
// only when the settings select the service mode; otherwise nothing is installed.

#include <service/ServiceUnit.h>

#include <QString>

class TServerHostIni;
struct TServerSwitches;

inline const QString QuarvoServiceName = QStringLiteral("QzQuarvoService");
inline const QString QuarvoServiceDisplayName = QStringLiteral("VORNA Application Server");

// The unit that runs `program` on the site of this process: its install root and the registry
// hives the environment names, as the owner of the site's folder, telling its readiness when
// this build can.
TServiceUnit QuarvoServiceUnit(const QString& program);
// Carries out INSTALL or UNINSTALL; the program's exit code (0 also when the settings select no
// service and nothing is done).
int RunServiceSwitch(const TServerSwitches& switches, const TServerHostIni& settings, const QString& program,
                     const TServiceManager& manager);
