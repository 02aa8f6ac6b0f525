#include "HttpSessions.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <chrono>
#include <deque>

namespace rpchttp {

namespace {

constexpr qsizetype kMaxHead = 32 * 1024;
constexpr int kPollMs = 250;

[[noreturn]] void BadRequest(const QString& what) {
    throw EDataBlockError(QStringLiteral("Неверный HTTP-запрос: %1").arg(what));
}

// Collects what the session's connection sends while it serves one request.
class ReplyTransport : public IBlockTransport {
public:
    void Send(const TDataBlock& block) override { out.append(block.ToBytes()); }
    std::optional<TDataBlock> Receive(int) override {
        throw ERpcConnectionError(QStringLiteral("Обратные вызовы через HTTP невозможны"));
    }
    bool IsConnected() const override { return open; }
    void Close() override { open = false; }

    QByteArray out;
    bool open = true;
};

QByteArray NewToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace

QString BusyText(int maxConnections) {
    return QStringLiteral(
               "Сервер перегружен: достигнуто наибольшее число подключений (%1). Повторите попытку позже")
        .arg(maxConnections);
}

std::optional<Request> ReadRequest(QSslSocket& socket, QByteArray& carry, const RequestLimits& limits,
                                   int waitMs, const std::atomic<bool>& stop) {
    QByteArray head = std::move(carry);
    carry.clear();
    QElapsedTimer clock; // runs from the request's first byte
    if (!head.isEmpty()) clock.start();
    const auto late = [&] { return limits.deadlineMs > 0 && clock.elapsed() > limits.deadlineMs; };
    qsizetype end = -1;
    while ((end = head.indexOf("\r\n\r\n")) < 0) {
        if (head.size() > kMaxHead) BadRequest(QStringLiteral("слишком длинный заголовок"));
        if (socket.bytesAvailable() > 0) {
            head += socket.read(kMaxHead + 4 - head.size());
            if (!clock.isValid()) clock.start();
            continue;
        }
        if (stop) return std::nullopt;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            if (!clock.isValid()) return std::nullopt;
            throw ERpcConnectionError(QStringLiteral("Клиент отключился"));
        }
        if (clock.isValid() && late()) BadRequest(QStringLiteral("заголовок не получен вовремя"));
        if (!socket.waitForReadyRead(kPollMs) && !clock.isValid() && (waitMs -= kPollMs) <= 0)
            return std::nullopt;
    }
    Request r;
    QByteArray rest = head.mid(end + 4);
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        BadRequest(QStringLiteral("неверная строка запроса"));
    r.method = first[0];
    r.path = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) BadRequest(QStringLiteral("неверная строка заголовка"));
        r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    if (r.headers.contains("transfer-encoding")) BadRequest(QStringLiteral("нужен заголовок Content-Length"));
    bool ok = true;
    const qint64 length = r.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > limits.maxBody(r))
        BadRequest(QStringLiteral("неверная длина тела запроса"));
    r.body = rest.left(length);
    carry = rest.mid(length); // the start of a pipelined request
    if (r.body.size() < length) {
        auto reserved = TRpcReservation::Take(limits.budget, length);
        if (!reserved)
            throw EBlockBudgetError(
                QStringLiteral("Сервер перегружен: не хватает памяти для тела запроса размером %1")
                    .arg(length));
        r.reservation = std::move(*reserved);
    }
    while (r.body.size() < length) {
        if (socket.bytesAvailable() > 0) {
            r.body += socket.read(length - r.body.size());
            continue;
        }
        if (stop || socket.state() != QAbstractSocket::ConnectedState)
            throw ERpcConnectionError(QStringLiteral("Клиент отключился"));
        if (late()) BadRequest(QStringLiteral("тело запроса не получено вовремя"));
        socket.waitForReadyRead(kPollMs);
    }
    return r;
}

void WriteResponse(QSslSocket& socket, int status, const QByteArray& body, const QByteArray& session,
                   int deadlineMs) {
    QByteArray reason = status == 200   ? "OK"
                        : status == 405 ? "Method Not Allowed"
                        : status == 503 ? "Service Unavailable"
                        : status == 410 ? "Gone"
                                        : "Bad Request";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += status == 200 ? "Content-Type: application/octet-stream\r\n"
                         : "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!session.isEmpty()) out += "X-Vorna-Session: " + session + "\r\n";
    out += "Cache-Control: no-store\r\n\r\n";
    out += body;
    socket.write(out);
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0) {
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0 || !socket.waitForBytesWritten(int(left))) {
            socket.abort(); // a client that does not take its answer in time loses the connection
            break;
        }
    }
}

namespace {

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct Sessions::Session {
    std::mutex lock; // one request of the session at a time
    ReplyTransport* transport = nullptr;
    std::shared_ptr<TRpcConnection> connection;
    std::atomic<qint64> lastUse{NowMs()};
    std::atomic<bool> loggedIn{false};
    QString endReason;               // written before `ended` is set
    std::atomic<bool> ended{false};
    TRpcPeerSlot slot; // changed under the session's lock

    // Under the session's lock.
    void MarkEnded() {
        endReason = connection->SessionEndReason();
        ended = true;
    }
};

QString SessionGoneText() {
    return QStringLiteral("Сеанс связи с сервером завершён");
}

std::vector<std::shared_ptr<Sessions::Session>> Sessions::TakeExpired() {
    std::vector<std::shared_ptr<Session>> expired;
    const qint64 now = NowMs();
    // The reason of an ended session waits for its client as long as a silent session would.
    const qint64 kept = std::max<qint64>(m_settings.IdleTimeout(true).count(), 10 * 60 * 1000);
    for (auto it = m_ended.begin(); it != m_ended.end();)
        it = now - it.value().second > kept ? m_ended.erase(it) : std::next(it);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const Session& session = *it.value();
        const qint64 idle = m_settings.IdleTimeout(session.loggedIn).count();
        if (session.ended || (idle > 0 && now - session.lastUse > idle)) {
            if (session.ended) m_ended.insert(it.key(), {session.endReason, now});
            expired.push_back(it.value());
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

void Sessions::Expire() {
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(m_lock);
        for (const auto& session : std::as_const(m_sessions))
            if (session->loggedIn) sessions.push_back(session);
    }
    // The server may have ended a session between its requests (idleness, the operator).
    for (const auto& session : sessions)
        if (std::unique_lock busy(session->lock, std::try_to_lock); busy && session->connection->SessionEnded())
            session->MarkEnded();
    sessions.clear();
    std::vector<std::shared_ptr<Session>> expired; // freed outside the lock
    std::lock_guard lock(m_lock);
    expired = TakeExpired();
}

bool Sessions::LoggedIn(const QByteArray& token) {
    std::lock_guard lock(m_lock);
    const auto session = m_sessions.value(token);
    return session && session->loggedIn;
}

QByteArray Sessions::Serve(QByteArray& token, const QByteArray& body, const QHostAddress& peer) {
    const std::deque<TDataBlock> blocks = DecodeBlocks(body, m_settings.maxBlockBody);
    std::shared_ptr<Session> session;
    std::vector<std::shared_ptr<Session>> expired; // freed outside the lock
    {
        std::lock_guard lock(m_lock);
        expired = TakeExpired();
        if (token.isEmpty()) {
            if (m_sessions.size() >= m_settings.maxConnections)
                throw EServerBusyError(BusyText(m_settings.maxConnections));
            TRpcPeerSlot slot;
            if (m_settings.peerLimits) {
                QString refusal;
                slot = m_settings.peerLimits->Admit(TRpcPeerLimits::TKind::Session, peer, refusal);
                if (!refusal.isEmpty()) throw EServerBusyError(refusal);
            }
            session = std::make_shared<Session>();
            session->slot = std::move(slot);
            auto transport = std::make_unique<ReplyTransport>();
            session->transport = transport.get();
            TRpcConnectionOptions options;
            options.classes = m_settings.classes;
            options.registeredOnly = m_settings.registeredOnly;
            session->connection = TRpcConnection::Create(std::move(transport), options);
            token = NewToken();
            m_sessions.insert(token, session);
        } else {
            session = m_sessions.value(token);
            if (!session && m_ended.contains(token)) {
                const QString reason = m_ended.take(token).first;
                throw ERpcSessionEnded(reason.isEmpty() ? SessionGoneText() : reason);
            }
        }
    }
    if (!session) throw ERpcError(SessionGoneText());
    std::lock_guard sessionLock(session->lock);
    // The server may have ended the session since the last request, before Expire saw it.
    if (session->ended || session->connection->SessionEnded()) {
        if (!session->ended) session->MarkEnded();
        std::lock_guard lock(m_lock);
        m_sessions.remove(token);
        throw ERpcSessionEnded(session->endReason.isEmpty() ? SessionGoneText() : session->endReason);
    }
    session->lastUse = NowMs();
    session->transport->out.clear();
    try {
        for (const TDataBlock& b : blocks)
            session->connection->Interpret(b);
    } catch (...) {
        std::lock_guard lock(m_lock);
        m_sessions.remove(token);
        throw;
    }
    QByteArray reply = std::move(session->transport->out);
    session->loggedIn = session->connection->LoggedIn();
    // A session the server ended keeps its name until the client's next request is told so.
    if (!session->loggedIn && session->connection->SessionEnded()) session->MarkEnded();
    session->slot.SetLoggedIn(session->loggedIn);
    session->lastUse = NowMs();
    if (!session->ended && session->connection->LentObjectCount() == 0) {
        std::lock_guard lock(m_lock);
        m_sessions.remove(token);
        token.clear();
    }
    return reply;
}

void Sessions::Clear() {
    QHash<QByteArray, std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(m_lock);
        all.swap(m_sessions);
    }
}

} // namespace rpchttp
