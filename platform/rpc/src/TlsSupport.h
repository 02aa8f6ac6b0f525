#pragma once
// TLS set-up shared by the socket and HTTP channels and the server.

#include "rpc/SocketChannel.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace rpctls {

// The server's certificate chain and key, read from the settings' files; raises ERpcError
// naming what is missing or unreadable.
QSslConfiguration ServerConfiguration(const TRpcTlsSettings& tls);
// Peer verification against the system's authorities plus the settings' own, for `host`.
void ConfigureClient(QSslSocket& socket, const TRpcTlsSettings& tls, const QString& host);
QSslConfiguration ClientConfiguration(const TRpcTlsSettings& tls);
// Why a handshake failed, in one line.
QString FailureText(const QSslSocket& socket);

} // namespace rpctls
