#include "HttpSessions.h"

#include "ServingWake.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <set>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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

// A client's HTTP stack may send a request's head and body in separate writes and hold the body
// back until the head is acknowledged (Nagle); left to itself, the kernel delays that
// acknowledgement by tens of milliseconds while the server, waiting for the rest, has nothing
// to send with it. Asked before each wait, it acknowledges what came at once. Only a hint: where
// it cannot be given, the rest of the request just comes later.
void AcknowledgeAtOnce(const QSslSocket& socket) {
    const int one = 1;
    ::setsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// Every line of a head ends in CR LF. A CR alone (inside a value, or before what another reader
// takes for a new line) or an LF alone (a line, or the head, ended the Unix way) is read one way
// here and another by a proxy in front, which is how a second request is smuggled past it:
// refused, as RFC 9112 allows. Looks from `from` on and answers where to look next time (a CR at
// the end may yet be followed by its LF).
qsizetype CheckLineEnds(const QByteArray& head, qsizetype from) {
    const qsizetype size = head.size();
    for (qsizetype i = from; i < size; ++i) {
        if (head[i] == '\r') {
            if (i + 1 == size) return i;
            if (head[i + 1] != '\n') BadRequest(QStringLiteral("символ CR без LF в заголовке"));
            ++i;
        } else if (head[i] == '\n') {
            BadRequest(QStringLiteral("символ LF без CR в заголовке"));
        }
    }
    return size;
}

bool IsToken(const QByteArray& name) {
    static const QByteArray punctuation = "!#$%&'*+-.^_`|~";
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !punctuation.contains(c)) return false;
    return !name.isEmpty();
}

// The body's length as the head gives it: digits only, so that "+8", " 8 8" or "0x8", which
// other readers of the same bytes may take otherwise, are not lengths; -1 when it is none.
qint64 BodyLength(const QByteArray& value) {
    constexpr qsizetype kMostDigits = 18; // fits a qint64 whatever the digits
    if (value.isEmpty() || value.size() > kMostDigits) return -1;
    qint64 length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

QByteArray NewToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace

QString WaitingBusyText(int maxWaiting) {
    return QStringLiteral("Сервер перегружен: достигнуто наибольшее число подключений, ожидающих входа в "
                          "систему (%1), и все они заняты. Повторите попытку позже")
        .arg(maxWaiting);
}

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
    qsizetype checked = 0; // the head's line ends are sound before this
    while ((end = head.indexOf("\r\n\r\n")) < 0) {
        checked = CheckLineEnds(head, checked);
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
        AcknowledgeAtOnce(socket);
        if (!socket.waitForReadyRead(kPollMs) && !clock.isValid() && (waitMs -= kPollMs) <= 0)
            return std::nullopt;
    }
    CheckLineEnds(head.left(end + 4), checked);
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
        // A name with blanks in it or around it (a folded line among them) is read one way here
        // and another way by a proxy in front: refused, as RFC 9112 asks.
        const QByteArray name = lines[i].left(colon).toLower();
        if (!IsToken(name)) BadRequest(QStringLiteral("неверное имя заголовка"));
        if (name == "content-length" && r.headers.contains(name))
            BadRequest(QStringLiteral("заголовок Content-Length повторён"));
        r.headers.insert(name, lines[i].mid(colon + 1).trimmed());
    }
    if (r.headers.contains("transfer-encoding")) BadRequest(QStringLiteral("нужен заголовок Content-Length"));
    const qint64 length = BodyLength(r.headers.value("content-length", "0"));
    if (length < 0 || length > limits.maxBody(r)) BadRequest(QStringLiteral("неверная длина тела запроса"));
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
        AcknowledgeAtOnce(socket);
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
    Session(QByteArray name, QHostAddress from) : token(std::move(name)), peer(std::move(from)) {}

    const QByteArray token;
    const QHostAddress peer;
    const qint64 opened = NowMs();
    std::mutex lock; // one request of the session at a time
    ReplyTransport* transport = nullptr;
    std::shared_ptr<TRpcConnection> connection;
    std::atomic<qint64> lastUse{NowMs()};
    std::atomic<bool> loggedIn{false};
    QString endReason; // written before `ended` is set
    std::atomic<bool> ended{false};
    int carriers = 0;  // connections that carried it and are still open, under the session's lock
    TRpcPeerSlot slot; // changed under the session's lock
    qint64 dueAt = -1; // its key in its shard's `due`, under the shard's lock; -1: never due

    // Under the session's lock.
    void MarkEnded() {
        endReason = connection->SessionEndReason();
        ended = true;
    }
};

struct Sessions::Shard {
    std::mutex lock; // guards everything below and the `dueAt` of its sessions
    QHash<QByteArray, std::shared_ptr<Session>> sessions;
    // Each session with an idle time-out once, by when it is next looked at: the end of its
    // time-out as of the last look. A request only moves its session's last use, so a session
    // found still in use when it comes due is put back at its new end.
    std::set<std::pair<qint64, Session*>> due;
    // Sessions the server ended, gone from `sessions` before their client came again: the
    // reason and when it ended; and their names in the order they ended, to forget them by.
    QHash<QByteArray, std::pair<QString, qint64>> ended;
    std::deque<std::pair<qint64, QByteArray>> endedInOrder;
};

namespace {

constexpr std::size_t kShards = 64;

} // namespace

QString SessionGoneText() {
    return QStringLiteral("Сеанс связи с сервером завершён");
}

QString SessionElsewhereText() {
    return QStringLiteral("Сеанс связи с сервером начат с другого адреса, а вход в систему ещё не выполнен. "
                          "Подключитесь снова");
}

QString SessionEvictedText() {
    return QStringLiteral(
        "Сеанс связи с сервером завершён: сервер заполнен, а вход в систему не был выполнен. "
        "Подключитесь снова");
}

Sessions::Sessions(const TRpcServerSettings& settings) : m_settings(settings) {
    m_shards.reserve(kShards);
    for (std::size_t i = 0; i < kShards; ++i)
        m_shards.push_back(std::make_unique<Shard>());
}

Sessions::~Sessions() = default;

Sessions::Shard& Sessions::ShardOf(const QByteArray& token) {
    return *m_shards[qHash(token) % kShards];
}

void Sessions::Schedule(Shard& shard, Session& session) {
    if (session.dueAt >= 0) shard.due.erase({session.dueAt, &session});
    const qint64 idle = m_settings.IdleTimeout(session.loggedIn).count();
    // The first instant the session has been silent for longer than its time-out.
    session.dueAt = idle > 0 ? session.lastUse + idle + 1 : -1;
    if (session.dueAt >= 0) shard.due.insert({session.dueAt, &session});
}

std::shared_ptr<Sessions::Session> Sessions::Retire(Shard& shard, Session& session, bool keepReason) {
    const auto it = shard.sessions.find(session.token);
    if (it == shard.sessions.end() || it.value().get() != &session) return {};
    if (session.dueAt >= 0) shard.due.erase({session.dueAt, &session});
    session.dueAt = -1;
    if (keepReason && session.ended) {
        const qint64 now = NowMs();
        shard.ended.insert(session.token, {session.endReason, now});
        shard.endedInOrder.emplace_back(now, session.token);
    }
    std::shared_ptr<Session> taken = std::move(it.value());
    shard.sessions.erase(it);
    --m_count;
    return taken;
}

std::shared_ptr<Sessions::Session> Sessions::Retire(Session& session, bool keepReason) {
    Shard& shard = ShardOf(session.token);
    std::lock_guard lock(shard.lock);
    return Retire(shard, session, keepReason);
}

void Sessions::ExpireDue(Shard& shard, qint64 now, SessionList& freed) {
    // The reason of an ended session waits for its client as long as a silent session would.
    const qint64 kept = std::max<qint64>(m_settings.IdleTimeout(true).count(), 10 * 60 * 1000);
    while (!shard.endedInOrder.empty() && now - shard.endedInOrder.front().first > kept) {
        const auto& [at, token] = shard.endedInOrder.front();
        if (const auto it = shard.ended.find(token); it != shard.ended.end() && it.value().second == at)
            shard.ended.erase(it);
        shard.endedInOrder.pop_front();
    }
    while (!shard.due.empty() && shard.due.begin()->first <= now) {
        Session& session = *shard.due.begin()->second;
        const qint64 idle = m_settings.IdleTimeout(session.loggedIn).count();
        if (session.ended || (idle > 0 && now - session.lastUse > idle))
            freed.push_back(Retire(shard, session, true));
        else
            Schedule(shard, session); // used since it was put in: due again at its new end
    }
}

int Sessions::Expire() {
    // The server may have ended a session between its requests (idleness, the operator); whatever
    // ends one wakes the serving threads, so the sessions are looked at after such a wake-up, one
    // that found a session busy, or every kEndedLookMs, not at each call.
    const std::uint64_t generation = rpcwake::Generation();
    const bool look = m_lookAgain || generation != m_lookedGeneration || !m_sinceLook.isValid() ||
                      m_sinceLook.elapsed() >= kEndedLookMs;
    if (look) {
        m_lookedGeneration = generation;
        m_sinceLook.start();
        m_lookAgain = false;
    }
    int count = 0;
    for (const auto& shard : m_shards) {
        SessionList loggedIn;
        if (look) {
            std::lock_guard lock(shard->lock);
            for (const auto& session : std::as_const(shard->sessions))
                if (session->loggedIn && !session->ended) loggedIn.push_back(session);
        }
        SessionList freed; // freed outside the shard's lock
        for (const auto& session : loggedIn) {
            std::unique_lock busy(session->lock, std::try_to_lock);
            if (!busy) m_lookAgain = true;
            if (!busy || !session->connection->SessionEnded()) continue;
            session->MarkEnded();
            busy.unlock();
            if (auto taken = Retire(*session, true)) freed.push_back(std::move(taken));
        }
        {
            std::lock_guard lock(shard->lock);
            ExpireDue(*shard, NowMs(), freed);
        }
        count += int(freed.size());
    }
    return count;
}

std::shared_ptr<Sessions::Session> Sessions::Find(const QByteArray& token) {
    Shard& shard = ShardOf(token);
    std::lock_guard lock(shard.lock);
    return shard.sessions.value(token);
}

bool Sessions::LoggedIn(const QByteArray& token) {
    const auto session = Find(token);
    return session && session->loggedIn;
}

void Sessions::Carry(const QByteArray& token) {
    const auto session = Find(token);
    if (!session) return;
    std::lock_guard busy(session->lock);
    if (session->carriers++ == 0) session->connection->TellConnectionGone(false);
}

void Sessions::Drop(const QByteArray& token) {
    const auto session = Find(token);
    if (!session) return;
    std::lock_guard busy(session->lock);
    if (session->carriers > 0 && --session->carriers == 0) session->connection->TellConnectionGone(true);
}

void Sessions::MakeRoom() {
    const int cap = m_settings.maxConnections;
    const int share = std::clamp(m_settings.loggedInShare, 0, 100);
    if (share == 0) return;
    const int maxNotLoggedIn = std::max(1, cap - cap * share / 100);
    if (m_count.load() < maxNotLoggedIn) return;
    SessionList waiting; // not logged in, the oldest first
    for (const auto& shard : m_shards) {
        std::lock_guard lock(shard->lock);
        for (const auto& session : std::as_const(shard->sessions))
            if (!session->loggedIn && !session->ended) waiting.push_back(session);
    }
    const bool full = m_count.load() >= cap;
    if (!full && int(waiting.size()) < maxNotLoggedIn) return;
    std::sort(waiting.begin(), waiting.end(),
              [](const auto& a, const auto& b) { return a->opened < b->opened; });
    // The oldest idle one is ended: one in the middle of a request is left alone (its request may
    // be the login), and so is one that another newcomer has just ended.
    for (const auto& session : waiting) {
        std::unique_lock busy(session->lock, std::try_to_lock);
        if (!busy || session->loggedIn || session->ended) continue;
        session->endReason = SessionEvictedText();
        session->ended = true;
        std::shared_ptr<Session> retired = Retire(*session, true);
        busy.unlock();
        if (retired && onEvicted)
            onEvicted(session->peer,
                      QStringLiteral("%1: сеанс без входа завершён, чтобы принять новый: сервер заполнен")
                          .arg(RpcPeerKey(session->peer)));
        return;
    }
    throw EServerBusyError(full ? BusyText(cap) : WaitingBusyText(maxNotLoggedIn));
}

std::shared_ptr<Sessions::Session> Sessions::Open(QByteArray& token, const QHostAddress& peer) {
    MakeRoom();
    if (m_count.fetch_add(1) >= m_settings.maxConnections) {
        --m_count;
        throw EServerBusyError(BusyText(m_settings.maxConnections));
    }
    std::shared_ptr<Session> session;
    try {
        TRpcPeerSlot slot;
        if (m_settings.peerLimits) {
            QString refusal;
            slot = m_settings.peerLimits->Admit(TRpcPeerLimits::TKind::Session, peer, refusal);
            if (!refusal.isEmpty()) throw EServerBusyError(refusal);
        }
        session = std::make_shared<Session>(NewToken(), peer);
        session->slot = std::move(slot);
        auto transport = std::make_unique<ReplyTransport>();
        session->transport = transport.get();
        TRpcConnectionOptions options;
        options.classes = m_settings.classes;
        options.registeredOnly = m_settings.registeredOnly;
        options.memoryBudget = m_settings.memoryBudget;
        session->connection = TRpcConnection::Create(std::move(transport), options);
    } catch (...) {
        --m_count;
        throw;
    }
    token = session->token;
    Shard& shard = ShardOf(token);
    std::lock_guard lock(shard.lock);
    shard.sessions.insert(token, session);
    Schedule(shard, *session);
    return session;
}

QByteArray Sessions::Serve(QByteArray& token, const QByteArray& body, const QHostAddress& peer) {
    const std::deque<TDataBlock> blocks = DecodeBlocks(body, m_settings.maxBlockBody);
    std::shared_ptr<Session> session;
    if (token.isEmpty()) {
        session = Open(token, peer);
    } else {
        Shard& shard = ShardOf(token);
        std::lock_guard lock(shard.lock);
        session = shard.sessions.value(token);
        if (!session) {
            if (const auto it = shard.ended.find(token); it != shard.ended.end()) {
                const QString reason = it.value().first;
                shard.ended.erase(it);
                throw ERpcSessionEnded(reason.isEmpty() ? SessionGoneText() : reason);
            }
        }
    }
    if (!session) throw ERpcError(SessionGoneText());
    // Until it logs in, a session is its address's: another address that learnt its name can
    // neither keep it busy nor log in on it.
    if (!session->loggedIn && RpcPeerKey(peer) != RpcPeerKey(session->peer))
        throw ERpcError(SessionElsewhereText());
    std::shared_ptr<Session> retired; // freed once the session's lock is let go
    std::unique_lock sessionLock(session->lock);
    // The server may have ended the session since the last request, before Expire saw it.
    if (session->ended || session->connection->SessionEnded()) {
        if (!session->ended) session->MarkEnded();
        retired = Retire(*session, false); // its client is told now
        throw ERpcSessionEnded(session->endReason.isEmpty() ? SessionGoneText() : session->endReason);
    }
    const bool wasLoggedIn = session->loggedIn;
    session->lastUse = NowMs();
    session->transport->out.clear();
    try {
        for (const TDataBlock& b : blocks)
            session->connection->Interpret(b);
    } catch (...) {
        retired = Retire(*session, false);
        throw;
    }
    QByteArray reply = std::move(session->transport->out);
    session->loggedIn = session->connection->LoggedIn();
    // A session the server ended keeps its name until the client's next request is told so.
    if (!session->loggedIn && session->connection->SessionEnded()) session->MarkEnded();
    session->slot.SetLoggedIn(session->loggedIn);
    session->lastUse = NowMs();
    if (session->ended) {
        retired = Retire(*session, true);
    } else if (session->connection->LentObjectCount() == 0) {
        retired = Retire(*session, false);
        token.clear();
    } else if (session->loggedIn != wasLoggedIn) {
        // Logged in or out: another time-out holds.
        Shard& shard = ShardOf(session->token);
        std::lock_guard lock(shard.lock);
        if (shard.sessions.value(session->token) == session) Schedule(shard, *session);
    }
    return reply;
}

void Sessions::Clear() {
    for (const auto& shard : m_shards) {
        QHash<QByteArray, std::shared_ptr<Session>> all;
        {
            std::lock_guard lock(shard->lock);
            all.swap(shard->sessions);
            shard->due.clear();
            shard->ended.clear();
            shard->endedInOrder.clear();
            m_count -= int(all.size());
        }
    }
}

} // namespace rpchttp
