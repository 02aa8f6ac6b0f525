#pragma once
// The application server as a service of the system's service manager, as the remote server
// control sees it: installed for this site or not, running or not, and a start that succeeds
// when the service is active within a time-out. Tests put a fake in place of the manager.
//
// The systemd form: the unit "QzQuarvoService.service" in the unit folder (VORNA_SYSTEMD_UNIT_DIR,
// default /etc/systemd/system) counts as this site's when its environment names this site's
// install root; "systemctl is-active" tells whether it runs and "systemctl start" starts it
// (VORNA_SYSTEMCTL names the command).

#include <service/ServiceUnit.h>

#include <QString>

inline const QString ServerServiceName = QStringLiteral("QzQuarvoService");
inline constexpr int ServiceStartTimeoutMs = 30000;

class IServerService {
public:
    virtual ~IServerService() = default;
    // Whether the service of this site is installed and the manager can be asked about it.
    virtual bool Installed() = 0;
    virtual bool Running() = 0;
    // Asks the manager to start the service; true once it runs. A failure is logged with its
    // reason.
    virtual bool Start() = 0;
};

class TSystemdServerService : public IServerService {
public:
    // The manager of the environment; `installRoot` is the site's folder.
    TSystemdServerService(const QString& installRoot, int startTimeoutMs = ServiceStartTimeoutMs);
    TSystemdServerService(const TServiceManager& manager, const QString& installRoot, int startTimeoutMs);

    bool Installed() override;
    bool Running() override;
    bool Start() override;

private:
    // Runs systemctl; its exit code, -1 when it could not run or did not end.
    int Systemctl(const QStringList& arguments, QString* output = nullptr) const;

    TServiceManager m_manager;
    QString m_installRoot;
    int m_startTimeoutMs;
};

// The values of the "Environment=" lines of a unit file's text, unquoted ("NAME=value" each).
QStringList UnitEnvironment(const QString& unitText);
