#pragma once
// The server side of the HTTP channel: request heads and bodies read from a socket, and the
// sessions that keep a client's objects between requests.

#include "rpc/HttpChannel.h"
#include "rpc/SocketServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSslSocket>
#include <atomic>
#include <functional>
#include <mutex>

namespace rpchttp {

// The server has no room for another client or session.
VORNA_EXCEPTION(EServerBusyError, ERpcError)
// What a client beyond the cap of `maxConnections` is told.
QString BusyText(int maxConnections);
// The reason of a session that ended without one.
QString SessionGoneText();

struct Request {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    TRpcReservation reservation; // the body's share of the memory budget
};

struct RequestLimits {
    // The largest body, chosen once the head is read.
    std::function<qint64(const Request& head)> maxBody;
    // From the first byte of the head to the last of the body.
    qint64 deadlineMs = 0;
    std::shared_ptr<TRpcMemoryBudget> budget;
};

// Reads one request; nothing when no request began within `waitMs`, the client closed the
// connection between requests or `stop` was raised. `carry` holds bytes read past the previous
// request and keeps those read past this one. Raises EDataBlockError for a malformed or
// oversized request or one that missed its deadline, EBlockBudgetError when the memory budget
// has no room for its body, and ERpcConnectionError when the client goes away in the middle.
std::optional<Request> ReadRequest(QSslSocket& socket, QByteArray& carry, const RequestLimits& limits,
                                   int waitMs, const std::atomic<bool>& stop);
// Writes one response; a client that has not taken it whole within `deadlineMs` is cut off.
void WriteResponse(QSslSocket& socket, int status, const QByteArray& body, const QByteArray& session = {},
                   int deadlineMs = 30000);

// Sessions of one listener, guarded by their own lock.
class Sessions {
public:
    explicit Sessions(const TRpcServerSettings& settings) : m_settings(settings) {}
    // Serves the blocks of one request of a client at `peer` and answers the result blocks;
    // `token` names the session (a new one is made when empty). Raises ERpcError for an unknown
    // session, ERpcSessionEnded for one the server ended (with its reason, for as long as an
    // idle session is kept) and EServerBusyError when a new one would pass the cap, or the
    // limits of its address.
    QByteArray Serve(QByteArray& token, const QByteArray& body, const QHostAddress& peer = {});
    // Whether the session named by `token` has logged in.
    bool LoggedIn(const QByteArray& token);
    // Ends the sessions silent for longer than their idle time-out, and those whose session
    // object the server ended.
    void Expire();
    void Clear();

private:
    struct Session;
    std::vector<std::shared_ptr<Session>> TakeExpired(); // under m_lock
    const TRpcServerSettings& m_settings;
    std::mutex m_lock; // guards m_sessions and m_ended
    QHash<QByteArray, std::shared_ptr<Session>> m_sessions;
    // Sessions the server ended, gone from m_sessions before their client came again: the
    // reason and when it ended.
    QHash<QByteArray, std::pair<QString, qint64>> m_ended;
};

} // namespace rpchttp
