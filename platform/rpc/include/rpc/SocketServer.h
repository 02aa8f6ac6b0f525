#pragma once
// The listener of a server: accepts clients on one port and serves each on a thread of its own.
// A client's thread owns its connection and every object the client created; they go when the
// client disconnects, stays silent longer than its idle time-out, takes longer than the request
// deadline to send a block it has started, sends a block that cannot be served, or is
// disconnected from the server's side.
//
// A client counts as logged in once one of the objects it created says so (IRpcLoginState);
// until then the shorter pre-login idle time-out and the small pre-login block limit hold. A
// client whose session the server ended is told so at once, with the reason, unasked.
// Clients beyond the connection cap, or beyond the limits of their address (PeerLimits.h), are
// answered with an error (an error block, or HTTP 503) and closed; with a share of the places
// kept for logged-in clients (loggedInShare), a client not logged in is closed instead to make
// room, and only a server full of logged-in clients refuses one. The threads of finished
// clients are kept, up to the thread cache size, for the next ones.
//
// With `http` the listener speaks HTTP/1.1 instead: each POST carries whole blocks and its
// answer the result blocks; the objects of one client live in a session named by the header
// "X-Vorna-Session", which ends when the client frees its last object, stays silent longer
// than its idle time-out (the pre-login one until the session logs in) or when the server ends
// the session of its object (its next request is told why). Sessions are capped like
// connections, in all and per address.

#include "rpc/ClassRegistry.h"
#include "rpc/MemoryBudget.h"
#include "rpc/PeerLimits.h"
#include "rpc/SocketChannel.h"

#include <QDateTime>
#include <QHostAddress>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct TRpcServerSettings {
    QHostAddress address = QHostAddress::Any;
    quint16 port = 211; // 0: any free port (see Port())
    bool http = false;
    TRpcTlsSettings tls;
    // A logged-in client silent for longer is dropped; 0 never drops one.
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(10)};
    // The same before a login (never longer than idleTimeout); 0: idleTimeout holds.
    std::chrono::milliseconds loginIdleTimeout{std::chrono::seconds(60)};
    // A block, or an HTTP request, must arrive whole this long after its first byte.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(120)};
    // Clients served at once; the next one is answered with an error and closed.
    int maxConnections = 1100;
    // Percent of maxConnections kept for clients that have logged in. The others never hold
    // more than the rest; when they hold all they may (or the server is full), the oldest of
    // them is dropped to make room for a newcomer, and only a server full of logged-in clients
    // refuses one. 0: no share kept, and a client beyond the cap is refused whoever holds it.
    int loggedInShare = 0;
    // Threads of finished clients kept waiting for the next ones.
    int threadCacheSize = 10;
    // Only classes enabled for the socket transport may be created.
    bool registeredOnly = true;
    const TRpcClassRegistry* classes = &TRpcClassRegistry::Instance();
    int callTimeoutMs = 30000;      // calls the server makes on a client's objects
    int handshakeTimeoutMs = 15000; // TLS handshake and HTTP request head
    quint32 maxBlockBody = kDefaultMaxBlockBody;
    quint32 maxLoginBlockBody = kDefaultMaxLoginBlockBody; // before a login
    // Bytes of unfinished blocks and request bodies of every client together; shared by the
    // listeners of one server. Null: no limit but each client's own.
    std::shared_ptr<TRpcMemoryBudget> memoryBudget;
    // Connections and HTTP sessions of one client address, and of them those not logged in;
    // shared by the listeners of one server. Null: no limit per address.
    std::shared_ptr<TRpcPeerLimits> peerLimits;

    // The idle time-out that holds for a client that has logged in or not (0: none).
    std::chrono::milliseconds IdleTimeout(bool loggedIn) const;
};

struct TRpcClientInfo {
    quint64 id = 0;
    quint16 localPort = 0;
    QHostAddress peerAddress;
    QDateTime connected;
};

class TRpcSocketServer {
public:
    explicit TRpcSocketServer(TRpcServerSettings settings);
    ~TRpcSocketServer();
    TRpcSocketServer(const TRpcSocketServer&) = delete;
    TRpcSocketServer& operator=(const TRpcSocketServer&) = delete;

    // Starts listening; raises ERpcError "Error opening port %d with error: %s" when the port
    // cannot be opened, or the reason the TLS certificate or key cannot be used.
    void Open();
    // Stops listening, disconnects every client and waits for their threads.
    void Close();
    bool IsOpen() const;
    quint16 Port() const;
    // Whether the listener speaks HTTP.
    bool IsHttp() const;

    std::vector<TRpcClientInfo> Clients() const;
    // Ends that client's connection (its thread is woken to end it at once). With a `reason`,
    // the sessions it carries are ended first and its client told so, as for any session the
    // server ended.
    void Disconnect(quint64 clientId, const QString& reason = {});

    // Called on the client's thread; set before Open.
    std::function<void(const TRpcClientInfo&)> onClientConnected;
    std::function<void(const TRpcClientInfo&)> onClientDisconnected;
    // A client's connection ended with an error other than the client going away.
    std::function<void(const QString&)> onError;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The address of the client whose calls the current thread serves; a null address on a thread
// that serves no client of a listener (an in-process caller).
QHostAddress CurrentRpcPeer();

// A thread serving a logged-in client sleeps while the client is silent; whatever ends a session
// from the server's side (IRpcLoginState) calls this so that its client is told at once.
void WakeRpcServing();
