#pragma once
// Blocks over HTTP: each call is a POST of the blocks to the server's address, answered by the
// result blocks; releases of objects ride along with the next call. The server names the
// client's session in the header "X-Vorna-Session", which the client sends back. The address
// must be https unless the TLS settings say the channel is plain. Needs a Qt application
// object in the process. The requests of one connection go over one kept-alive connection,
// written and read on the calling thread. A request of a session the
// server ended is answered with SessionEndedStatus and the reason as the body, which the client
// raises as ERpcSessionEnded.

#include "rpc/SocketChannel.h"

#include <QString>
#include <QUrl>

inline constexpr int SessionEndedStatus = 410;

struct THttpChannelSettings {
    QUrl url;
    QString userName; // sent as HTTP basic authentication when not empty
    QString password;
    QString proxy;       // "host:port"; empty: none
    QString proxyBypass; // host names (';' or ',' separated, '*' wildcards) reached directly
    TRpcTlsSettings tls;
    quint32 maxBlockBody = kDefaultMaxBlockBody;
};

// Checks the settings (no request is made until the first call); raises ERpcConnectionError.
std::shared_ptr<TRpcConnection> ConnectHttp(const THttpChannelSettings& settings,
                                            TRpcConnectionOptions options = {});
