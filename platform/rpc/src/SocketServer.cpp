#include "rpc/SocketServer.h"

#include "HttpSessions.h"
#include "TlsSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <atomic>
#include <condition_variable>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace {

constexpr int kPollMs = 250;

// Hands accepted descriptors to the listener loop instead of making sockets on its thread.
class Listener : public QTcpServer {
public:
    std::vector<qintptr> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted.push_back(descriptor); }
};

} // namespace

struct TRpcSocketServer::Impl {
    struct Client {
        TRpcClientInfo info;
        std::atomic<bool> stop{false};
    };

    TRpcServerSettings settings;
    QSslConfiguration tlsConfig;
    TRpcSocketServer* owner = nullptr;
    std::unique_ptr<rpchttp::Sessions> sessions;

    std::thread listenerThread;
    std::atomic<bool> stopping{false};
    std::atomic<quint16> port{0};
    std::atomic<bool> open{false};

    mutable std::mutex clientsLock; // guards clients, running and nextId
    std::condition_variable clientsDone;
    std::list<std::shared_ptr<Client>> clients;
    int running = 0;
    quint64 nextId = 1;

    void ListenLoop(std::promise<QString>& started);
    void StartClient(qintptr descriptor);
    void RunClient(qintptr descriptor, std::shared_ptr<Client> client);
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

void TRpcSocketServer::Open() {
    if (d->open) return;
    if (!d->settings.tls.plain) d->tlsConfig = rpctls::ServerConfiguration(d->settings.tls);
    if (d->settings.http) d->sessions = std::make_unique<rpchttp::Sessions>(d->settings);
    d->stopping = false;
    std::promise<QString> started;
    auto result = started.get_future();
    d->listenerThread = std::thread([this, &started] { d->ListenLoop(started); });
    const QString error = result.get();
    if (!error.isNull()) {
        d->listenerThread.join();
        throw ERpcError(
            QStringLiteral("Error opening port %1 with error: %2").arg(d->settings.port).arg(error));
    }
    d->open = true;
}

void TRpcSocketServer::Impl::ListenLoop(std::promise<QString>& started) {
    Listener listener;
    if (!listener.listen(settings.address, settings.port)) {
        started.set_value(listener.errorString());
        return;
    }
    port = listener.serverPort();
    started.set_value(QString());
    while (!stopping) {
        listener.waitForNewConnection(kPollMs);
        for (qintptr descriptor : listener.accepted)
            StartClient(descriptor);
        listener.accepted.clear();
    }
}

void TRpcSocketServer::Impl::StartClient(qintptr descriptor) {
    auto client = std::make_shared<Client>();
    {
        std::lock_guard lock(clientsLock);
        client->info.id = nextId++;
        clients.push_back(client);
        ++running;
    }
    std::thread([this, descriptor, client] {
        RunClient(descriptor, client);
        std::lock_guard lock(clientsLock);
        clients.remove(client);
        --running;
        clientsDone.notify_all();
    }).detach();
}

void TRpcSocketServer::Impl::RunClient(qintptr descriptor, std::shared_ptr<Client> client) {
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->setSocketDescriptor(descriptor)) return;
    if (!settings.tls.plain) {
        socket->setSslConfiguration(tlsConfig);
        socket->startServerEncryption();
        if (!socket->waitForEncrypted(settings.handshakeTimeoutMs)) {
            Report(QStringLiteral("TLS: %1: %2")
                       .arg(socket->peerAddress().toString(), rpctls::FailureText(*socket)));
            return;
        }
    }
    {
        std::lock_guard lock(clientsLock);
        client->info.localPort = socket->localPort();
        client->info.peerAddress = socket->peerAddress();
        client->info.connected = QDateTime::currentDateTime();
    }
    const TRpcClientInfo info = client->info;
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
    auto connection = TRpcConnection::Create(
        std::make_unique<TSocketTransport>(std::move(socket), settings.maxBlockBody, settings.callTimeoutMs),
        options);
    QElapsedTimer lastActivity;
    lastActivity.start();
    const qint64 idle = settings.idleTimeout.count();
    while (!client.stop && !stopping && connection->IsConnected()) {
        try {
            if (connection->ServeOne(kPollMs))
                lastActivity.restart();
            else if (idle > 0 && lastActivity.elapsed() > idle)
                connection->Close();
        } catch (const ERpcConnectionError&) {
            break; // the client went away
        } catch (const std::exception& e) {
            Report(QStringLiteral("%1: %2").arg(client.info.peerAddress.toString(),
                                                ExcepInfoFromException(e).description));
            break;
        }
    }
    connection->Close();
}

void TRpcSocketServer::Impl::ServeHttp(QSslSocket& socket, Client& client) {
    const qint64 maxBody = qint64(settings.maxBlockBody) + TDataBlock::kHeaderSize;
    QByteArray carry;
    QElapsedTimer lastActivity;
    lastActivity.start();
    const qint64 idle = settings.idleTimeout.count();
    while (!client.stop && !stopping && socket.state() == QAbstractSocket::ConnectedState) {
        if (idle > 0 && lastActivity.elapsed() > idle) break;
        std::optional<rpchttp::Request> request;
        try {
            request = rpchttp::ReadRequest(socket, carry, maxBody, settings.handshakeTimeoutMs, client.stop);
        } catch (const ERpcConnectionError&) {
            break;
        } catch (const std::exception& e) {
            rpchttp::WriteResponse(socket, 400, ExcepInfoFromException(e).description.toUtf8());
            break;
        }
        if (!request) {
            if (socket.state() != QAbstractSocket::ConnectedState) break;
            continue;
        }
        lastActivity.restart();
        if (request->method != "POST") {
            rpchttp::WriteResponse(socket, 405, "POST only");
            continue;
        }
        QByteArray token = request->headers.value("x-vorna-session");
        try {
            const QByteArray reply = sessions->Serve(token, request->body);
            rpchttp::WriteResponse(socket, 200, reply, token);
        } catch (const std::exception& e) {
            rpchttp::WriteResponse(socket, 400, ExcepInfoFromException(e).description.toUtf8());
        }
        if (request->headers.value("connection").toLower() == "close") break;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

void TRpcSocketServer::Close() {
    if (!d->listenerThread.joinable()) return;
    d->stopping = true;
    d->listenerThread.join();
    std::unique_lock lock(d->clientsLock);
    for (auto& c : d->clients)
        c->stop = true;
    d->clientsDone.wait(lock, [this] { return d->running == 0; });
    lock.unlock();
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

void TRpcSocketServer::Disconnect(quint64 clientId) {
    std::lock_guard lock(d->clientsLock);
    for (auto& c : d->clients)
        if (c->info.id == clientId) c->stop = true;
}
