/*
 * Turns the server's settings into the address and TLS options the control client connects with,
 * filling in a fixed value where a setting gives none.
 */
#include "MonitorSettings.h"

#include <corelib/ConsoleSettings.h>
#include <srvcore/SvrIni.h>

#include <QDir>

namespace {

const QString DefaultCertificateFile = QStringLiteral("ServerHost.crt");

} // namespace

// With "abc, 211x, 8080" the first two entries fail toInt and 8080 is returned. An empty string
// splits into one empty entry, which fails too, so the default is returned.
quint16 MonitorPort(const QString& ports) {
    for (const QString& entry : ports.split(u',')) {
        bool number = false;
        const int port = entry.trimmed().toInt(&number);
        if (number && IsPortNumber(port)) return quint16(port);
    }
    return DefaultMonitorPort;
}

TMonitorTarget ReadMonitorTarget(const TServerHostIni& settings) {
    TMonitorTarget target;
    target.Service = settings.GetStartMode() == TQuarvoServerStartMode::smService;
    target.Channel.host = QStringLiteral("localhost");
    target.Channel.port = MonitorPort(settings.Socket.Ports);
    target.Channel.tls.plain = settings.Socket.TlsPlain;
    const QString certificate = settings.Socket.TlsCertificateFile.isEmpty()
                                    ? DefaultCertificateFile
                                    : settings.Socket.TlsCertificateFile;
    // The name is appended without a separator, so GetBinPath() has to end with one.
    target.Channel.tls.caCertificatesFile =
        QDir::isAbsolutePath(certificate) ? certificate : DeskClientSettings().GetBinPath() + certificate;
    return target;
}
