#pragma once
// The demo site installed in a temporary folder of its own, and the real ServerHost started on it
// on a port reserved for the run (common/DemoSitePort.h). The settings and hives of whatever the
// run starts next live there too (Environment), so nothing of the user's own is read or changed.

#include "common/DemoSitePort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>
#include <vector>

// One setting of the site's ServerHost.ini: section, key, value.
struct TDemoSetting {
    QString section;
    QString key;
    QString value;
};

class TDemoSiteServer {
public:
    static constexpr int WaitMs = 120000;

    // `demoPassword` is the password of the demo's user; `hashRounds` (0: the site's own) the
    // rounds of its password hash; `settings` changes of the site's ServerHost.ini; with `http`
    // the server opens an HTTP port too (HttpPort()).
    TDemoSiteServer(const QString& installer, const QString& serverHost, const QString& demoPassword,
                    int hashRounds = 0, const std::vector<TDemoSetting>& settings = {}, bool http = false) {
        Require(m_dir.isValid(), "no temporary folder");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("VORNA_INSTALL_ROOT"), Path(QString()));
        m_env.insert(QStringLiteral("VORNA_MACHINE_HIVE"), m_dir.filePath(QStringLiteral("machine.hive")));
        m_env.insert(QStringLiteral("VORNA_USER_HIVE"), m_dir.filePath(QStringLiteral("user.hive")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess install;
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("VORNA_ADMIN_PASSWORD"), QStringLiteral("admin-bench-1"));
        env.insert(QStringLiteral("VORNA_DEMO_PASSWORD"), demoPassword);
        if (hashRounds > 0) env.insert(QStringLiteral("VORNA_DEMO_HASH_ROUNDS"), QString::number(hashRounds));
        install.setProcessEnvironment(env);
        install.start(installer, {Path(QString())});
        Require(install.waitForFinished(WaitMs) && install.exitCode() == 0,
                "DemoSite: " + install.readAllStandardError().toStdString());
        m_port = MoveDemoServerToAFreePort(Path(QStringLiteral("Bin/ServerHost.ini")), {},
                                           http ? &m_httpPort : nullptr);
        if (!settings.empty()) {
            QFile file(Path(QStringLiteral("Bin/ServerHost.ini")));
            Require(file.open(QIODevice::ReadOnly), "cannot read ServerHost.ini");
            QString ini = QString::fromUtf8(file.readAll());
            file.close();
            for (const TDemoSetting& setting : settings)
                SetIniValue(ini, setting.section, setting.key, setting.value);
            Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ini.toUtf8()) > 0,
                    "cannot write ServerHost.ini");
        }
        m_server.setProcessEnvironment(m_env);
        // Into a file: a pipe nobody reads while the clients run would stop the server's log.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("ServerHost.out")));
        m_server.start(serverHost, {});
        while (!Said().contains("Сервер приложений VORNA запущен")) {
            Require(m_server.state() != QProcess::NotRunning, "ServerHost: " + Said().toStdString());
            m_server.waitForFinished(200);
        }
    }
    ~TDemoSiteServer() {
        m_server.terminate();
        m_server.waitForFinished(WaitMs);
    }
    TDemoSiteServer(const TDemoSiteServer&) = delete;
    TDemoSiteServer& operator=(const TDemoSiteServer&) = delete;

    QString Path(const QString& relative) const { return m_dir.filePath(QStringLiteral("site/") + relative); }
    QString Scratch(const QString& relative) const { return m_dir.filePath(relative); }
    quint16 Port() const { return m_port; }
    quint16 HttpPort() const { return m_httpPort; }
    qint64 ServerProcessId() const { return m_server.processId(); }
    // The environment of programs run against the site.
    const QProcessEnvironment& Environment() const { return m_env; }
    // What the server has written to its standard output and error since it started.
    QByteArray Said() const {
        QFile out(m_dir.filePath(QStringLiteral("ServerHost.out")));
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    }

    static void Require(bool ok, const std::string& what) {
        if (!ok) throw std::runtime_error(what);
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_server;
    quint16 m_port = 0;
    quint16 m_httpPort = 0;
};
