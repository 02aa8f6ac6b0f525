#pragma once
// A client of a server on this machine that comes from a loopback address of its choice
// (127.0.0.2, 127.0.1.7, ...): to the server, each address is another client machine.

#include <rpc/RpcConnection.h>
#include <rpc/SocketChannel.h>

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>
#include <stdexcept>
#include <string>

// Connects from `from` to the TLS port `port` of this machine, trusting the certificate in
// `caFile` for the name "localhost".
inline std::shared_ptr<TRpcConnection> ConnectFrom(const QHostAddress& from, quint16 port, const QString& caFile,
                                                   int timeoutMs) {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(caFile));
    socket->setSslConfiguration(tls);
    if (!socket->bind(from)) throw std::runtime_error("cannot bind " + from.toString().toStdString());
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    if (!socket->waitForEncrypted(timeoutMs))
        throw std::runtime_error("TLS from " + from.toString().toStdString() + ": " +
                                 socket->errorString().toStdString());
    TRpcConnectionOptions options;
    options.callTimeoutMs = timeoutMs;
    return TRpcConnection::Create(std::make_unique<TSocketTransport>(std::move(socket), kDefaultMaxBlockBody, timeoutMs),
                                  options);
}
