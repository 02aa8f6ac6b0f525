#pragma once
// The server side of the HTTP channel: request heads and bodies read from a socket, and the
// sessions that keep a client's objects between requests.

#include "rpc/SocketServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSslSocket>
#include <atomic>
#include <mutex>

namespace rpchttp {

struct Request {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Reads one request; nothing when the client closed the connection between requests or
// `stop` was raised. `carry` holds bytes read past the previous request and keeps those read
// past this one. Raises EDataBlockError for a malformed or oversized request and
// ERpcConnectionError when the client goes away in the middle.
std::optional<Request> ReadRequest(QSslSocket& socket, QByteArray& carry, qint64 maxBody, int headTimeoutMs,
                                   const std::atomic<bool>& stop);
void WriteResponse(QSslSocket& socket, int status, const QByteArray& body, const QByteArray& session = {});

// Sessions of one listener, guarded by their own lock.
class Sessions {
public:
    explicit Sessions(const TRpcServerSettings& settings) : m_settings(settings) {}
    // Serves the blocks of one request and answers the result blocks; `token` names the
    // session (a new one is made when empty). Raises ERpcError for an unknown session.
    QByteArray Serve(QByteArray& token, const QByteArray& body);
    void Clear();

private:
    struct Session;
    const TRpcServerSettings& m_settings;
    std::mutex m_lock; // guards m_sessions
    QHash<QByteArray, std::shared_ptr<Session>> m_sessions;
};

} // namespace rpchttp
