/*
 * Works out which certificate and key the listeners use and, when the settings name neither and
 * neither default file exists, makes a self-signed pair before returning the paths.
 */
#include "ServerTls.h"

#include "ServerLog.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/SelfSignedCertificate.h>
#include <srvcore/SvrIni.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace {

QString InBinFolder(const QString& name, const QString& byDefault) {
    const QString file = name.isEmpty() ? byDefault : name;
    // The name is appended as it stands, so GetBinPath() has to end with a separator.
    return QDir::isAbsolutePath(file) ? file : DeskClientSettings().GetBinPath() + file;
}

QStringList ComputerNames() {
    QStringList names{QStringLiteral("localhost")};
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty() && !names.contains(host, Qt::CaseInsensitive)) names << host;
    names << QStringLiteral("127.0.0.1") << QStringLiteral("::1");
    return names;
}

} // namespace

TRpcTlsSettings ServerTlsSettings(const TServerHostIni& settings) {
    TRpcTlsSettings tls;
    if (settings.Socket.TlsPlain) {
        tls.plain = true;
        return tls;
    }
    tls.certificateFile = InBinFolder(settings.Socket.TlsCertificateFile, DefaultCertificateFileName);
    tls.privateKeyFile = InBinFolder(settings.Socket.TlsKeyFile, DefaultKeyFileName);
    const bool byDefault =
        settings.Socket.TlsCertificateFile.isEmpty() && settings.Socket.TlsKeyFile.isEmpty();
    // Both files must be absent: a lone key or certificate is not overwritten. Naming just one of
    // the two in the settings also means that nothing is made.
    if (byDefault && !QFile::exists(tls.certificateFile) && !QFile::exists(tls.privateKeyFile)) {
        MakeSelfSignedCertificate(tls.certificateFile, tls.privateKeyFile, ComputerNames());
        WriteServerLog(
            QStringLiteral("ServerHost Start: создан самоподписанный сертификат сервера %1; клиенты "
                           "доверяют ему, указав этот файл в описании сервера (TlsCaFile)")
                .arg(tls.certificateFile));
    }
    return tls;
}
