/*
 * Builds the Qt TLS configurations for both ends of a connection and puts a failed handshake into
 * words. The server side loads a PEM chain and key and throws before returning anything if either
 * is unusable, while the client side needs no file and only widens the set of authorities when one
 * is named. Both start from Qt's default configuration and accept TLS 1.2 or later.
 */
#include "TlsSupport.h"

#include <QFile>

namespace rpctls {

namespace {

QByteArray ReadFile(const QString& path, const QString& what) {
    if (path.isEmpty()) throw ERpcError(QStringLiteral("Не задан файл: %1").arg(what));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ERpcError(
            QStringLiteral("Не удалось прочитать файл \"%1\" (%2): %3").arg(path, what, f.errorString()));
    return f.readAll();
}

} // namespace

QSslConfiguration ServerConfiguration(const TRpcTlsSettings& tls) {
    const QString certWhat = QStringLiteral("сертификат сервера");
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(ReadFile(tls.certificateFile, certWhat), QSsl::Pem);
    // Parsing text without a PEM certificate gives an empty list, not an error, so it is caught
    // here.
    if (chain.isEmpty() || chain.first().isNull())
        throw ERpcError(QStringLiteral("Неверный сертификат сервера: \"%1\"").arg(tls.certificateFile));
    const QByteArray keyPem = ReadFile(tls.privateKeyFile, QStringLiteral("ключ сервера"));
    QSslKey key;
    // QSslKey must be told the algorithm and comes out null on a mismatch, so each kind is tried:
    // an EC key fails as RSA and loads on the second pass.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) break;
    }
    if (key.isNull())
        throw ERpcError(QStringLiteral("Неверный ключ сервера: \"%1\"").arg(tls.privateKeyFile));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove who they are by logging in
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return config;
}

QSslConfiguration ClientConfiguration(const TRpcTlsSettings& tls) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls.caCertificatesFile.isEmpty()) {
        const auto extra = QSslCertificate::fromData(
            ReadFile(tls.caCertificatesFile, QStringLiteral("сертификаты")), QSsl::Pem);
        config.addCaCertificates(extra);
    }
    return config;
}

// Call this before the handshake starts; the certificate is matched against `host`.
void ConfigureClient(QSslSocket& socket, const TRpcTlsSettings& tls, const QString& host) {
    socket.setSslConfiguration(ClientConfiguration(tls));
    socket.setPeerVerifyName(host);
}

QString FailureText(const QSslSocket& socket) {
    QStringList reasons;
    for (const QSslError& e : socket.sslHandshakeErrors())
        reasons << e.errorString();
    // A handshake can fail without certificate errors, for instance when the peer disconnects.
    if (reasons.isEmpty()) reasons << socket.errorString();
    return reasons.join(QStringLiteral("; "));
}

} // namespace rpctls
