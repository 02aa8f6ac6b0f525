#pragma once
// A service of the system's service manager (systemd) in place of a registered Windows
// service: installing writes its unit file and enables it, uninstalling stops and disables it
// and removes the file. The unit runs the program in the foreground as a plain process.
//
// Where units go and which command drives the manager are settings, so that tests (and
// installs into another root) can point them elsewhere: VORNA_SYSTEMD_UNIT_DIR (default
// /etc/systemd/system) and VORNA_SYSTEMCTL (default "systemctl", looked up in PATH).

#include <QString>
#include <QStringList>

struct TServiceUnit {
    QString Name;             // the unit is "<Name>.service"
    QString Description;      // shown by the manager
    QStringList ExecStart;    // the program (absolute path) and its arguments
    QStringList Environment;  // "NAME=value" lines
    QString User;             // the account the service runs as; empty: the manager's default
    bool NotifyReady = false; // the program tells when it is ready (Type=notify)
};

struct TServiceManager {
    QString UnitFolder = QStringLiteral("/etc/systemd/system");
    QString Systemctl = QStringLiteral("systemctl");
    // The defaults, with the environment's VORNA_SYSTEMD_UNIT_DIR and VORNA_SYSTEMCTL.
    static TServiceManager FromEnvironment();

    QString UnitFile(const QString& name) const;
};

// The unit file's text. Values are quoted for the manager ("%", "$", "\" and quotes escaped);
// a value holding a line break raises EServiceError.
QString ServiceUnitText(const TServiceUnit& unit);
// Writes the unit file (replacing it whole, readable by all), then "daemon-reload" and "enable".
// Raises EServiceError with the file's or the command's reason.
void InstallService(const TServiceUnit& unit, const TServiceManager& manager);
// "disable --now", removes the unit file, then "daemon-reload". A unit that is not installed
// raises EServiceError "Служба %s не установлена".
void UninstallService(const QString& name, const TServiceManager& manager);
