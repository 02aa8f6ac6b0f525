#include "support/ThrowAwayCertificate.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

TThrowAwayCertificate::TThrowAwayCertificate() {
    certificateFile = dir.filePath(QStringLiteral("cert.pem"));
    privateKeyFile = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), privateKeyFile, QStringLiteral("-out"), certificateFile});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0 || !QFile::exists(certificateFile))
        throw std::runtime_error("openssl could not make a certificate: " +
                                 openssl.readAllStandardError().toStdString());
    QFile::setPermissions(privateKeyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
