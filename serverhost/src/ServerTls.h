#pragma once
// The TLS of the server's listeners, from the "Socket Server" settings: none when TlsPlain is
// on; otherwise the certificate and key files named there (a relative name is a file of the Bin
// folder), by default "ServerHost.crt" and "ServerHost.key" of the Bin folder. When both default
// files are missing (the first start of a site) a self-signed certificate is made for this
// computer's names, its key readable by the owner only, and the log says where it is; clients
// trust it by naming that certificate in their server description (TlsCaFile). A named file that
// is missing is reported by the listener that needs it.

#include <rpc/SocketChannel.h>

#include <QString>

class TServerHostIni;

inline const QString DefaultCertificateFileName = QStringLiteral("ServerHost.crt");
inline const QString DefaultKeyFileName = QStringLiteral("ServerHost.key");

// Raises ERpcError when a certificate is due and cannot be made.
TRpcTlsSettings ServerTlsSettings(const TServerHostIni& settings);
