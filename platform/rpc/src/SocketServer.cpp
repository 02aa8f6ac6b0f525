#include "rpc/SocketServer.h"

#include "HttpSessions.h"
#include "ServingWake.h"
#include "TlsSupport.h"
#include "WorkerPool.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 250;
// How long a client whose connection the operator dropped is given to read why and go.
constexpr qint64 kEndedGraceMs = 3000;
// Clients beyond the cap answered at once; the next ones wait for their answer in turn, up to
// kMaxWaitingRefusals of them, and any more are closed unanswered.
constexpr int kRefusers = 8;
constexpr std::size_t kMaxWaitingRefusals = 4096;
// Clients not logged in that are being dropped to make room, at most; each holds its thread for
// up to kPollMs more.
constexpr int kMaxEvicting = 64;
// A refusal or a drop is logged once a second per address at most, so that a flood cannot fill
// the log; kLogMemory addresses are remembered for that.
constexpr qint64 kLogEveryMs = 1000;
constexpr int kLogMemory = 4096;
constexpr int kMinBacklog = 128;
constexpr int kMaxBacklog = 4096;

// What a client that had not logged in is told when it was dropped to make room.
QString EvictedText() {
    return QStringLiteral("Соединение с сервером закрыто: сервер заполнен, а вход в систему не был выполнен. "
                          "Подключитесь снова");
}

// The address of the client that this thread serves (each client has a thread of its own).
thread_local QHostAddress ServedPeer;

// Hands accepted descriptors to the listener loop instead of making sockets on its thread.
class Listener : public QTcpServer {
public:
    std::vector<qintptr> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted.push_back(descriptor); }
};

qint64 Ms(std::chrono::milliseconds span) {
    return span.count();
}

// How long a quiet client's thread sleeps: until its idle time-out (0: none) passes, and never
// longer than kQuietLookMs, after which it looks at its session anyway.
constexpr qint64 kQuietLookMs = 5000;
int QuietWaitMs(const QElapsedTimer& lastActivity, qint64 idleMs) {
    const qint64 left = idleMs > 0 ? idleMs - lastActivity.elapsed() + 1 : kQuietLookMs;
    return int(std::clamp<qint64>(left, 0, kQuietLookMs));
}

// The address of an accepted client, known before anything is made for it; null when the client
// is already gone.
QHostAddress PeerOf(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

} // namespace

std::chrono::milliseconds TRpcServerSettings::IdleTimeout(bool loggedIn) const {
    if (loggedIn || loginIdleTimeout.count() <= 0) return idleTimeout;
    if (idleTimeout.count() <= 0) return loginIdleTimeout;
    return std::min(idleTimeout, loginIdleTimeout);
}

struct TRpcSocketServer::Impl {
    struct Client {
        TRpcClientInfo info;
        std::atomic<bool> stop{false};
        // Why the server's operator dropped it, for its client; under clientsLock.
        QString stopReason;
        TRpcPeerSlot slot; // its share of its address's limits; used on its own thread
        std::atomic<bool> loggedIn{false};
        // Dropped to make room for a newcomer: its thread ends it unless it has logged in.
        std::atomic<bool> evicted{false};
        QHostAddress peer; // known before the connection is made
    };

    TRpcServerSettings settings;
    QSslConfiguration tlsConfig;
    TRpcSocketServer* owner = nullptr;
    std::unique_ptr<rpchttp::Sessions> sessions;
    std::unique_ptr<rpcpool::WorkerPool> pool; // clients and refusals

    std::thread listenerThread;
    int wake = -1; // an event Close signals to end the listener's wait
    std::atomic<bool> stopping{false};
    std::atomic<quint16> port{0};
    std::atomic<bool> open{false};

    // A client beyond a cap, to be answered with `text` and closed; `done` ends its address's
    // refusal.
    struct Refusal {
        qintptr descriptor;
        QString text;
        std::function<void()> done;
    };

    mutable std::mutex clientsLock; // guards clients, running, refusing, waitingRefusals, full and nextId
    std::condition_variable clientsDone;
    std::list<std::shared_ptr<Client>> clients;
    int running = 0;  // client jobs, served or refused
    int refusing = 0; // of them, refusing
    std::deque<Refusal> waitingRefusals; // for a refusing job to answer
    bool full = false;
    quint64 nextId = 1;
    int evicting = 0; // clients marked evicted whose threads have not yet ended them
    std::mutex logLock; // guards lastLogged
    QHash<QString, qint64> lastLogged; // when a refusal or drop of an address was last logged
    QElapsedTimer logClock;

    void ListenLoop(std::promise<QString>& started);
    void StartClient(qintptr descriptor);
    // Under clientsLock, for a newcomer that is not refused by its address: whether it may be
    // served, having marked the oldest client not logged in to make room when the server holds
    // as many of those as it may, or is full.
    bool MakeRoom();
    // On the client's thread: whether a client marked to make room is served on (it logged in
    // meanwhile); it is no longer counted as leaving then.
    bool SpareEvicted(Client& client, bool loggedIn);
    // Reports `text` about `peer`, unless a line about that address went out within a second.
    void ReportPeer(const QHostAddress& peer, const QString& text);
    bool Run(std::function<void()> job);
    void RunClient(qintptr descriptor, std::shared_ptr<Client> client);
    // Answers a client beyond a cap with `text` and closes it.
    void Refuse(qintptr descriptor, const QString& text);
    // Answers `first`, then every refusal waiting, until none is left.
    void RefuseInTurn(Refusal first);
    // Closes the refusals still waiting unanswered (the server closes); under clientsLock.
    void DropWaitingRefusals();
    // The socket of an accepted client, encrypted unless the listener is plain; null when the
    // handshake failed (`report`: and says why).
    std::unique_ptr<QSslSocket> Accept(qintptr descriptor, bool report);
    void ServeBlocks(std::unique_ptr<QSslSocket> socket, Client& client);
    void ServeHttp(QSslSocket& socket, Client& client);
    void Report(const QString& text) {
        if (owner->onError) owner->onError(text);
    }
};

TRpcSocketServer::TRpcSocketServer(TRpcServerSettings settings) : d(std::make_unique<Impl>()) {
    d->settings = std::move(settings);
    d->owner = this;
}

TRpcSocketServer::~TRpcSocketServer() {
    Close();
}

bool TRpcSocketServer::IsOpen() const {
    return d->open;
}

quint16 TRpcSocketServer::Port() const {
    return d->port;
}

bool TRpcSocketServer::IsHttp() const {
    return d->settings.http;
}

void TRpcSocketServer::Open() {
    if (d->open) return;
    if (!d->settings.tls.plain) d->tlsConfig = rpctls::ServerConfiguration(d->settings.tls);
    d->settings.maxConnections = std::max(d->settings.maxConnections, 1);
    if (d->settings.http) {
        d->sessions = std::make_unique<rpchttp::Sessions>(d->settings);
        d->sessions->onEvicted = [this](const QHostAddress& peer, const QString& text) { d->ReportPeer(peer, text); };
    }
    // Room for the served clients and the refusing jobs, and as much again for jobs that have
    // ended but whose threads are not back in the pool yet.
    d->pool = std::make_unique<rpcpool::WorkerPool>(d->settings.maxConnections + 2 * kRefusers + kMaxEvicting,
                                                    d->settings.threadCacheSize);
    d->settings.loggedInShare = std::clamp(d->settings.loggedInShare, 0, 100);
    d->logClock.start();
    d->stopping = false;
    d->wake = ::eventfd(0, EFD_CLOEXEC);
    if (d->wake < 0)
        throw ERpcError(QStringLiteral("Error opening port %1 with error: %2")
                            .arg(d->settings.port)
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    std::promise<QString> started;
    auto result = started.get_future();
    d->listenerThread = std::thread([this, &started] { d->ListenLoop(started); });
    const QString error = result.get();
    if (!error.isNull()) {
        d->listenerThread.join();
        ::close(d->wake);
        d->wake = -1;
        throw ERpcError(
            QStringLiteral("Error opening port %1 with error: %2").arg(d->settings.port).arg(error));
    }
    d->open = true;
}

void TRpcSocketServer::Impl::ListenLoop(std::promise<QString>& started) {
    Listener listener;
    // Room for a burst of connections while the listener hands the earlier ones out.
    listener.setListenBacklogSize(std::clamp(settings.maxConnections, kMinBacklog, kMaxBacklog));
    if (!listener.listen(settings.address, settings.port)) {
        started.set_value(listener.errorString());
        return;
    }
    port = listener.serverPort();
    started.set_value(QString());
    // Sleeps until clients knock or Close signals; in between, the threads of clients that left
    // are joined and HTTP sessions expired.
    pollfd waits[] = {{int(listener.socketDescriptor()), POLLIN, 0}, {wake, POLLIN, 0}};
    while (!stopping) {
        if (::poll(waits, 2, kPollMs) > 0 && (waits[0].revents & POLLIN)) {
            listener.waitForNewConnection(0); // takes every client waiting
            for (qintptr descriptor : listener.accepted)
                StartClient(descriptor);
            listener.accepted.clear();
        }
        pool->Reap();
        if (sessions) sessions->Expire();
    }
}

void TRpcSocketServer::Impl::StartClient(qintptr descriptor) {
    auto client = std::make_shared<Client>();
    // An address at its own limits is refused before it counts against the server's.
    const QHostAddress peer = PeerOf(descriptor);
    client->peer = peer;
    QString refusal;
    if (settings.peerLimits) {
        client->slot = settings.peerLimits->Admit(TRpcPeerLimits::TKind::Connection, peer, refusal);
        // One answer at a time per address; the rest of its knocks are closed unanswered.
        if (!refusal.isEmpty() && !settings.peerLimits->BeginRefusal(peer)) {
            ::close(int(descriptor));
            return;
        }
    }
    const bool peerRefused = !refusal.isEmpty();
    const auto endPeerRefusal = [this, peer, peerRefused] {
        if (peerRefused) settings.peerLimits->EndRefusal(peer);
    };
    bool refuse = peerRefused;
    bool nowFull = false;
    {
        std::lock_guard lock(clientsLock);
        if (!refuse && !MakeRoom()) {
            refuse = true;
            nowFull = !full;
            full = true;
        }
        if (refuse && !peerRefused) refusal = rpchttp::BusyText(settings.maxConnections);
        if (refuse && refusing >= kRefusers) {
            // Every refusing job is busy: the client waits for its answer in turn.
            if (!stopping && waitingRefusals.size() < kMaxWaitingRefusals) {
                waitingRefusals.push_back({descriptor, refusal, endPeerRefusal});
            } else {
                ::close(int(descriptor));
                endPeerRefusal();
            }
            descriptor = -1;
        } else if (refuse) {
            ++refusing;
        } else {
            full = false;
            client->info.id = nextId++;
            clients.push_back(client);
        }
        if (descriptor >= 0) ++running;
    }
    if (nowFull) Report(QStringLiteral("Новые клиенты получают отказ: %1").arg(refusal));
    if (refuse) ReportPeer(peer, QStringLiteral("%1: отказ в подключении: %2").arg(RpcPeerKey(peer), refusal));
    if (descriptor < 0) return;
    const bool started = refuse ? Run([this, first = Refusal{descriptor, refusal, endPeerRefusal}] {
        RefuseInTurn(first);
    })
                                : Run([this, descriptor, client] {
                                      RunClient(descriptor, client);
                                      client->slot.Release();
                                      std::lock_guard lock(clientsLock);
                                      if (client->evicted) --evicting;
                                      clients.remove(client);
                                  });
    if (started) return;
    std::unique_lock lock(clientsLock);
    --running;
    if (refuse) {
        --refusing;
        // The pool had no thread free at this instant (a job that just ended is still on its way
        // back): a refusing job still running answers this client in turn, as it checks the
        // waiting refusals before it ends.
        if (refusing > 0 && !stopping && waitingRefusals.size() < kMaxWaitingRefusals) {
            waitingRefusals.push_back({descriptor, refusal, endPeerRefusal});
            clientsDone.notify_all();
            return;
        }
        if (refusing == 0) DropWaitingRefusals();
    } else {
        clients.remove(client);
    }
    clientsDone.notify_all();
    lock.unlock();
    ::close(int(descriptor));
    endPeerRefusal();
}

bool TRpcSocketServer::Impl::MakeRoom() {
    const int served = int(clients.size()) - evicting;
    if (settings.loggedInShare <= 0) return served < settings.maxConnections;
    const int maxNotLoggedIn =
        std::max(1, settings.maxConnections - settings.maxConnections * settings.loggedInShare / 100);
    if (served < maxNotLoggedIn) return true;
    int notLoggedIn = 0;
    std::shared_ptr<Client> oldest; // the list is in the order the clients came
    for (const auto& c : clients) {
        if (c->loggedIn || c->evicted) continue;
        ++notLoggedIn;
        if (!oldest) oldest = c;
    }
    if (served < settings.maxConnections && notLoggedIn < maxNotLoggedIn) return true;
    if (!oldest || evicting >= kMaxEvicting) return false;
    oldest->evicted = true;
    ++evicting;
    ReportPeer(oldest->peer, QStringLiteral("%1: подключение без входа закрыто, чтобы принять нового клиента: "
                                            "сервер заполнен")
                                 .arg(RpcPeerKey(oldest->peer)));
    return true;
}

bool TRpcSocketServer::Impl::SpareEvicted(Client& client, bool loggedIn) {
    if (!loggedIn) return false;
    std::lock_guard lock(clientsLock);
    if (client.evicted) {
        client.evicted = false;
        --evicting;
    }
    return true;
}

void TRpcSocketServer::Impl::ReportPeer(const QHostAddress& peer, const QString& text) {
    {
        std::lock_guard lock(logLock);
        const qint64 now = logClock.elapsed();
        const QString key = RpcPeerKey(peer);
        const auto it = lastLogged.constFind(key);
        if (it != lastLogged.constEnd() && now - *it < kLogEveryMs) return;
        if (lastLogged.size() >= kLogMemory) lastLogged.clear();
        lastLogged.insert(key, now);
    }
    Report(text);
}

void TRpcSocketServer::Impl::RefuseInTurn(Refusal first) {
    for (Refusal next = std::move(first);;) {
        Refuse(next.descriptor, next.text);
        next.done();
        std::lock_guard lock(clientsLock);
        if (stopping) DropWaitingRefusals();
        if (waitingRefusals.empty()) {
            --refusing;
            return;
        }
        next = std::move(waitingRefusals.front());
        waitingRefusals.pop_front();
    }
}

void TRpcSocketServer::Impl::DropWaitingRefusals() {
    for (Refusal& r : waitingRefusals) {
        ::close(int(r.descriptor));
        r.done();
    }
    waitingRefusals.clear();
}

// Runs a client's job on the pool; the job counts as running until it has ended.
bool TRpcSocketServer::Impl::Run(std::function<void()> job) {
    return pool->TryRun([this, job = std::move(job)] {
        job();
        std::lock_guard lock(clientsLock);
        --running;
        clientsDone.notify_all();
    });
}

std::unique_ptr<QSslSocket> TRpcSocketServer::Impl::Accept(qintptr descriptor, bool report) {
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        return nullptr;
    }
    if (settings.tls.plain) return socket;
    socket->setSslConfiguration(tlsConfig);
    socket->startServerEncryption();
    if (socket->waitForEncrypted(settings.handshakeTimeoutMs)) return socket;
    if (report)
        Report(QStringLiteral("TLS: %1: %2")
                   .arg(socket->peerAddress().toString(), rpctls::FailureText(*socket)));
    return nullptr;
}

void TRpcSocketServer::Impl::Refuse(qintptr descriptor, const QString& text) {
    std::unique_ptr<QSslSocket> socket = Accept(descriptor, false);
    if (!socket) return;
    const int waitMs = settings.handshakeTimeoutMs;
    if (settings.http) {
        QByteArray carry;
        rpchttp::RequestLimits limits;
        limits.maxBody = [this](const rpchttp::Request&) { return qint64(settings.maxLoginBlockBody); };
        limits.deadlineMs = waitMs;
        try {
            if (rpchttp::ReadRequest(*socket, carry, limits, waitMs, stopping))
                rpchttp::WriteResponse(*socket, 503, text.toUtf8(), {}, waitMs);
        } catch (const std::exception&) {
            // A client that cannot even ask is closed without an answer.
        }
        socket->disconnectFromHost();
        return;
    }
    TSocketTransport transport(std::move(socket), settings.maxLoginBlockBody, waitMs);
    try {
        std::optional<TDataBlock> call;
        QElapsedTimer clock;
        clock.start();
        while (!call && !stopping && transport.IsConnected() && clock.elapsed() < waitMs)
            call = transport.Receive(kPollMs);
        if (call && !call->IsResult()) {
            TVariantWriter w;
            w.WriteVariant(Variant(text));
            transport.Send(TDataBlock::Result(asError, w.Take()));
            transport.Socket().disconnectFromHost(); // after what was sent
        }
    } catch (const std::exception&) {
        // As above: closed without an answer.
    }
}

void TRpcSocketServer::Impl::RunClient(qintptr descriptor, std::shared_ptr<Client> client) {
    std::unique_ptr<QSslSocket> socket = Accept(descriptor, true);
    if (!socket) return;
    {
        std::lock_guard lock(clientsLock);
        client->info.localPort = socket->localPort();
        client->info.peerAddress = socket->peerAddress();
        client->info.connected = QDateTime::currentDateTime();
    }
    const TRpcClientInfo info = client->info;
    ServedPeer = info.peerAddress;
    if (owner->onClientConnected) owner->onClientConnected(info);
    if (settings.http)
        ServeHttp(*socket, *client);
    else
        ServeBlocks(std::move(socket), *client);
    if (owner->onClientDisconnected) owner->onClientDisconnected(info);
}

void TRpcSocketServer::Impl::ServeBlocks(std::unique_ptr<QSslSocket> socket, Client& client) {
    TRpcConnectionOptions options;
    options.callTimeoutMs = settings.callTimeoutMs;
    options.classes = settings.classes;
    options.registeredOnly = settings.registeredOnly;
    options.memoryBudget = settings.memoryBudget;
    auto transport = std::make_unique<TSocketTransport>(std::move(socket), settings.maxLoginBlockBody,
                                                        settings.callTimeoutMs);
    TSocketTransport& blocks = *transport;
    blocks.SetMemoryBudget(settings.memoryBudget);
    auto connection = TRpcConnection::Create(std::move(transport), options);
    QElapsedTimer lastActivity;
    lastActivity.start();
    const qint64 deadline = Ms(settings.requestTimeout);
    const auto report = [&](const QString& text) {
        Report(QStringLiteral("%1: %2").arg(client.info.peerAddress.toString(), text));
    };
    bool toldEnded = false;
    bool quiet = false; // logged in, nothing half sent, nothing came at the last look
    for (auto wake = rpcwake::Current(); !client.stop && !stopping && connection->IsConnected();
         wake = rpcwake::Current()) {
        try {
            // A quiet client's thread sleeps until the client sends or something changes; one not
            // logged in looks every kPollMs, as its time-out is short and it may be dropped.
            const bool readable =
                !quiet || rpcwake::WaitReadable(blocks.Socket(), *wake,
                                                QuietWaitMs(lastActivity, Ms(settings.IdleTimeout(true))));
            const bool served = connection->ServeOne(readable ? kPollMs : 0);
            // A session may log in or out with a call, or be logged out from the server's side;
            // the client is told so at once, not at its next call.
            const bool ended = connection->SessionEnded();
            if (ended && !toldEnded) connection->TellSessionEnded();
            toldEnded = ended;
            const bool loggedIn = connection->LoggedIn();
            blocks.SetMaxBlockBody(loggedIn ? settings.maxBlockBody : settings.maxLoginBlockBody);
            client.slot.SetLoggedIn(loggedIn);
            client.loggedIn = loggedIn;
            if (client.evicted && !SpareEvicted(client, loggedIn)) {
                connection->TellSessionEnded(EvictedText());
                break;
            }
            quiet = false;
            if (served) {
                lastActivity.restart();
                continue;
            }
            const qint64 partial = blocks.PartialBlockAge();
            if (deadline > 0 && partial > deadline) {
                report(QStringLiteral("блок данных не получен вовремя (%1 мс)").arg(deadline));
                break;
            }
            const qint64 idle = Ms(settings.IdleTimeout(loggedIn));
            if (partial < 0 && idle > 0 && lastActivity.elapsed() > idle) break;
            quiet = loggedIn && partial < 0;
        } catch (const ERpcConnectionError&) {
            break; // the client went away
        } catch (const std::exception& e) {
            report(ExcepInfoFromException(e).description);
            break;
        }
    }
    QString stopReason;
    if (client.stop) {
        std::lock_guard lock(clientsLock);
        stopReason = client.stopReason;
    }
    if (!stopReason.isEmpty() && connection->IsConnected() && connection->LoggedIn()) {
        // Dropped by the server's operator: its client hears it as an ended session, not as a
        // line that broke. A stranger's line simply goes.
        try {
            connection->EndSessions(stopReason);
            connection->TellSessionEnded(stopReason);
            // A short while for the client to read it and go; what it asks meanwhile is refused
            // as by any ended session.
            QElapsedTimer grace;
            grace.start();
            while (!stopping && connection->IsConnected() && grace.elapsed() < kEndedGraceMs)
                connection->ServeOne(kPollMs);
        } catch (const ERpcConnectionError&) {
            // The client went away.
        } catch (const std::exception& e) {
            report(ExcepInfoFromException(e).description);
        }
    }
    connection->Close();
}

void TRpcSocketServer::Impl::ServeHttp(QSslSocket& socket, Client& client) {
    const qint64 deadline = Ms(settings.requestTimeout);
    const int writeDeadline = settings.callTimeoutMs > 0 ? settings.callTimeoutMs : 30000;
    rpchttp::RequestLimits limits;
    limits.deadlineMs = deadline;
    limits.budget = settings.memoryBudget;
    // A body without a session, or of a session that has not logged in, is a stranger's.
    limits.maxBody = [this](const rpchttp::Request& head) {
        const QByteArray token = head.headers.value("x-vorna-session");
        const bool loggedIn = !token.isEmpty() && sessions->LoggedIn(token);
        return qint64(loggedIn ? settings.maxBlockBody : settings.maxLoginBlockBody) +
               TDataBlock::kHeaderSize;
    };
    QByteArray carry;
    QElapsedTimer lastActivity;
    lastActivity.start();
    // The connection itself never logs in; the sessions it carries do.
    const qint64 idle = Ms(settings.IdleTimeout(false));
    bool quiet = false; // carries a logged-in session and nothing of the next request came
    // The sessions this connection has carried.
    QSet<QByteArray> carried;
    for (auto wake = rpcwake::Current();
         !client.stop && !stopping && socket.state() == QAbstractSocket::ConnectedState;
         wake = rpcwake::Current()) {
        if (idle > 0 && lastActivity.elapsed() > idle) break;
        // Its thread sleeps until the client sends or something changes.
        if (quiet && carry.isEmpty()) rpcwake::WaitReadable(socket, *wake, QuietWaitMs(lastActivity, idle));
        if (client.evicted && !SpareEvicted(client, client.loggedIn)) break;
        std::optional<rpchttp::Request> request;
        try {
            request = rpchttp::ReadRequest(socket, carry, limits, kPollMs, client.stop);
        } catch (const ERpcConnectionError&) {
            break;
        } catch (const std::exception& e) {
            rpchttp::WriteResponse(socket, 400, ExcepInfoFromException(e).description.toUtf8(), {},
                                   writeDeadline);
            break;
        }
        if (!request) continue;
        lastActivity.restart();
        if (request->method != "POST") {
            rpchttp::WriteResponse(socket, 405, "POST only", {}, writeDeadline);
            continue;
        }
        QByteArray token = request->headers.value("x-vorna-session");
        const bool closeAfter = request->headers.value("connection").toLower() == "close";
        try {
            const QByteArray reply = sessions->Serve(token, request->body, client.info.peerAddress);
            request.reset(); // the body's share of the budget
            if (!token.isEmpty() && !carried.contains(token)) {
                carried.insert(token);
                sessions->Carry(token);
            }
            // The connection holds the limits of a stranger until it carries a logged-in session.
            client.loggedIn = !token.isEmpty() && sessions->LoggedIn(token);
            client.slot.SetLoggedIn(client.loggedIn);
            rpchttp::WriteResponse(socket, 200, reply, token, writeDeadline);
        } catch (const rpchttp::EServerBusyError& e) {
            ReportPeer(client.info.peerAddress, QStringLiteral("%1: отказ в сеансе: %2")
                                                    .arg(RpcPeerKey(client.info.peerAddress), e.Message()));
            rpchttp::WriteResponse(socket, 503, e.Message().toUtf8(), {}, writeDeadline);
            break;
        } catch (const ERpcSessionEnded& e) {
            rpchttp::WriteResponse(socket, SessionEndedStatus, e.Message().toUtf8(), {}, writeDeadline);
        } catch (const std::exception& e) {
            rpchttp::WriteResponse(socket, 400, ExcepInfoFromException(e).description.toUtf8(), {},
                                   writeDeadline);
        }
        if (closeAfter) break;
        lastActivity.restart();
        quiet = !token.isEmpty() && sessions->LoggedIn(token);
    }
    for (const QByteArray& token : std::as_const(carried))
        sessions->Drop(token);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

QHostAddress CurrentRpcPeer() {
    return ServedPeer;
}

void TRpcSocketServer::Close() {
    if (!d->listenerThread.joinable()) return;
    d->stopping = true;
    const std::uint64_t signal = 1;
    if (::write(d->wake, &signal, sizeof signal) != sizeof signal)
        d->Report(QStringLiteral("Не удалось разбудить поток приёма клиентов: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno))));
    d->listenerThread.join();
    ::close(d->wake);
    d->wake = -1;
    std::unique_lock lock(d->clientsLock);
    d->DropWaitingRefusals();
    for (auto& c : d->clients)
        c->stop = true;
    rpcwake::WakeAll();
    d->clientsDone.wait(lock, [this] { return d->running == 0; });
    lock.unlock();
    d->pool.reset();
    if (d->sessions) d->sessions->Clear();
    d->open = false;
}

std::vector<TRpcClientInfo> TRpcSocketServer::Clients() const {
    std::lock_guard lock(d->clientsLock);
    std::vector<TRpcClientInfo> list;
    for (const auto& c : d->clients)
        if (!c->info.connected.isNull()) list.push_back(c->info);
    return list;
}

void TRpcSocketServer::Disconnect(quint64 clientId, const QString& reason) {
    std::lock_guard lock(d->clientsLock);
    for (auto& c : d->clients)
        if (c->info.id == clientId) {
            c->stopReason = reason;
            c->stop = true;
        }
    rpcwake::WakeAll();
}
