#pragma once
// The server side of the HTTP channel: request heads and bodies read from a socket, and the
// sessions that keep a client's objects between requests.

#include "rpc/HttpChannel.h"
#include "rpc/SocketServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSslSocket>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rpchttp {

// The server has no room for another client or session.
VORNA_EXCEPTION(EServerBusyError, ERpcError)
// What a client beyond the cap of `maxConnections` is told.
QString BusyText(int maxConnections);
// What a new client is told when the sessions that have not logged in are as many as they may
// be, `maxWaiting`, and every one of them is in the middle of a request.
QString WaitingBusyText(int maxWaiting);
// The reason of a session that ended without one.
QString SessionGoneText();
// What a request is told that names a session not logged in, begun from another address.
QString SessionElsewhereText();
// What the client of a session that had not logged in is told when it was ended to make room.
QString SessionEvictedText();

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

// Sessions of one listener. They are spread over shards by their name, each shard with a lock
// of its own, so that requests of different sessions seldom wait for each other; and each shard
// keeps its sessions ordered by when they are next due to be looked at, so that ending the
// silent ones takes only those that are due, never a walk over all of them per request.
class Sessions {
public:
    explicit Sessions(const TRpcServerSettings& settings);
    ~Sessions();
    // Serves the blocks of one request of a client at `peer` and answers the result blocks;
    // `token` names the session (a new one is made when empty). Raises ERpcError for an unknown
    // session or one not logged in that another address made, ERpcSessionEnded for one the
    // server ended (with its reason, for as long as an idle session is kept) and
    // EServerBusyError when a new one would pass the cap, or the limits of its address.
    QByteArray Serve(QByteArray& token, const QByteArray& body, const QHostAddress& peer = {});
    // Whether the session named by `token` has logged in.
    bool LoggedIn(const QByteArray& token);
    // A connection carried the session named by `token` (its first request on it), or closed
    // after carrying it; once none carries it, its objects are told (RpcConnectionGone).
    void Carry(const QByteArray& token);
    void Drop(const QByteArray& token);
    // Told the address of a client whose session was ended to make room, and why; set before
    // the first request.
    std::function<void(const QHostAddress& peer, const QString& text)> onEvicted;
    // Ends the sessions whose idle time-out has passed, and those whose session object the
    // server ended; called by the listener's loop. Answers how many ended.
    int Expire();
    void Clear();

private:
    struct Session;
    struct Shard;
    using SessionList = std::vector<std::shared_ptr<Session>>;
    Shard& ShardOf(const QByteArray& token);
    std::shared_ptr<Session> Find(const QByteArray& token); // takes the shard's lock
    std::shared_ptr<Session> Open(QByteArray& token, const QHostAddress& peer);
    // Before a new session: when the sessions not logged in are as many as they may be
    // (TRpcServerSettings::loggedInShare), or the cap is reached, ends the oldest of them that
    // is not in the middle of a request; raises EServerBusyError when there is none to end.
    void MakeRoom();
    // Takes the session out of its shard (when it is still there), keeping the reason of one the
    // server ended for its client's next request when `keepReason`; answers it, to be freed
    // outside the lock. The first under the shard's lock.
    std::shared_ptr<Session> Retire(Shard& shard, Session& session, bool keepReason);
    std::shared_ptr<Session> Retire(Session& session, bool keepReason); // takes the lock
    // Under the shard's lock: when the session is next looked at, from its last use and
    // whether it has logged in.
    void Schedule(Shard& shard, Session& session);
    // Retires what is due in one shard; under its lock.
    void ExpireDue(Shard& shard, qint64 now, SessionList& freed);

    const TRpcServerSettings& m_settings;
    std::vector<std::unique_ptr<Shard>> m_shards;
    // When Expire last looked for sessions the server ended; on the listener's thread only.
    static constexpr qint64 kEndedLookMs = 5000;
    std::uint64_t m_lookedGeneration = 0;
    QElapsedTimer m_sinceLook;
    bool m_lookAgain = false;
    std::atomic<int> m_count{0}; // open sessions, against the cap
};

} // namespace rpchttp
