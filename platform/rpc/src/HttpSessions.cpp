#include "HttpSessions.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <deque>

namespace rpchttp {

namespace {

constexpr qsizetype kMaxHead = 32 * 1024;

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

std::optional<Request> ReadRequest(QSslSocket& socket, QByteArray& carry, qint64 maxBody, int headTimeoutMs,
                                   const std::atomic<bool>& stop) {
    QByteArray head = std::move(carry);
    carry.clear();
    QElapsedTimer clock;
    bool started = !head.isEmpty();
    if (started) clock.start();
    qsizetype end = -1;
    while ((end = head.indexOf("\r\n\r\n")) < 0) {
        if (head.size() > kMaxHead) BadRequest(QStringLiteral("слишком длинный заголовок"));
        if (socket.bytesAvailable() > 0) {
            head += socket.read(kMaxHead + 4 - head.size());
            if (!started) clock.start();
            started = true;
            continue;
        }
        if (stop) return std::nullopt;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            if (!started) return std::nullopt;
            throw ERpcConnectionError(QStringLiteral("Клиент отключился"));
        }
        if (started && clock.elapsed() > headTimeoutMs)
            BadRequest(QStringLiteral("заголовок не получен вовремя"));
        socket.waitForReadyRead(250);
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
    if (!ok || length < 0 || length > maxBody) BadRequest(QStringLiteral("неверная длина тела запроса"));
    r.body = rest.left(length);
    carry = rest.mid(length); // the start of a pipelined request
    clock.restart();
    while (r.body.size() < length) {
        if (socket.bytesAvailable() > 0) {
            r.body += socket.read(length - r.body.size());
            clock.restart();
            continue;
        }
        if (stop || socket.state() != QAbstractSocket::ConnectedState)
            throw ERpcConnectionError(QStringLiteral("Клиент отключился"));
        if (clock.elapsed() > headTimeoutMs) BadRequest(QStringLiteral("тело запроса не получено вовремя"));
        socket.waitForReadyRead(250);
    }
    return r;
}

void WriteResponse(QSslSocket& socket, int status, const QByteArray& body, const QByteArray& session) {
    QByteArray reason = status == 200 ? "OK" : status == 405 ? "Method Not Allowed" : "Bad Request";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += status == 200 ? "Content-Type: application/octet-stream\r\n"
                         : "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!session.isEmpty()) out += "X-Vorna-Session: " + session + "\r\n";
    out += "Cache-Control: no-store\r\n\r\n";
    out += body;
    socket.write(out);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(30000)) break;
}

struct Sessions::Session {
    std::mutex lock; // one request of the session at a time
    ReplyTransport* transport = nullptr;
    std::shared_ptr<TRpcConnection> connection;
    QElapsedTimer lastUse;
};

QByteArray Sessions::Serve(QByteArray& token, const QByteArray& body) {
    const std::deque<TDataBlock> blocks = DecodeBlocks(body, m_settings.maxBlockBody);
    std::shared_ptr<Session> session;
    std::vector<std::shared_ptr<Session>> expired; // freed outside the lock
    {
        std::lock_guard lock(m_lock);
        if (m_settings.idleTimeout.count() > 0)
            for (auto it = m_sessions.begin(); it != m_sessions.end();) {
                if (it.value()->lastUse.elapsed() > m_settings.idleTimeout.count()) {
                    expired.push_back(it.value());
                    it = m_sessions.erase(it);
                } else {
                    ++it;
                }
            }
        if (token.isEmpty()) {
            session = std::make_shared<Session>();
            auto transport = std::make_unique<ReplyTransport>();
            session->transport = transport.get();
            TRpcConnectionOptions options;
            options.classes = m_settings.classes;
            options.registeredOnly = m_settings.registeredOnly;
            session->connection = TRpcConnection::Create(std::move(transport), options);
            session->lastUse.start();
            token = NewToken();
            m_sessions.insert(token, session);
        } else {
            session = m_sessions.value(token);
        }
    }
    if (!session) throw ERpcError(QStringLiteral("Сеанс связи с сервером завершён"));
    std::lock_guard sessionLock(session->lock);
    session->lastUse.restart();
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
    if (session->connection->LentObjectCount() == 0) {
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
