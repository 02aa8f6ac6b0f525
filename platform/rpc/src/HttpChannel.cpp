/*
 * Carries RPC blocks to a server as HTTP POST requests, over TLS for https. Send queues a block
 * and, unless it only frees an object, posts all that is queued and waits for the response, whose
 * blocks go to m_inbox; Receive merely takes them from there and so has to follow a Send. Post
 * puts connecting, writing and reading under one deadline and keeps the socket and the session
 * name for the next request. ConnectHttp checks the address before it builds the transport.
 */
#include "rpc/HttpChannel.h"

#include "TlsSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslSocket>
#include <deque>
#include <memory>
#include <optional>

namespace {

bool Bypassed(const QString& host, const QString& bypass) {
    for (const QString& pattern :
         bypass.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(host).hasMatch()) return true;
    }
    return false;
}

// A response's status, the headers this client reads (names in lower case) and its body.
struct THttpResponse {
    int status = 0;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Each call is one request on a kept-alive connection, written and read on the calling thread: a
// call costs the caller's own wake-ups only, not hand-overs to a network thread and back.
class THttpTransport : public IBlockTransport {
public:
    THttpTransport(const THttpChannelSettings& settings, int timeoutMs)
        : m_settings(settings), m_timeoutMs(timeoutMs) {
        if (!settings.proxy.isEmpty() && !Bypassed(settings.url.host(), settings.proxyBypass)) {
            // fromUserInput also takes a bare host and port, such as proxy:3128; without a port
            // 8080 is used.
            const QUrl p = QUrl::fromUserInput(settings.proxy);
            m_proxy = QNetworkProxy(QNetworkProxy::HttpProxy, p.host(), quint16(p.port(8080)));
        }
    }

    void Send(const TDataBlock& block) override {
        if (!m_open) throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
        m_pending.append(block.ToBytes());
        // Freeing an object needs no answer, so such a block waits in m_pending and travels ahead
        // of the next ordinary one in the same request.
        if (block.Action() != asFreeObject) Post();
    }

    std::optional<TDataBlock> Receive(int) override {
        // The response was read in full before Send returned, so an empty queue means that no
        // block came, not that one is still on its way. This is why the wait time is ignored.
        if (m_inbox.empty()) throw ERpcConnectionError(QStringLiteral("Сервер не прислал ответа"));
        TDataBlock b = std::move(m_inbox.front());
        m_inbox.pop_front();
        return b;
    }

    bool IsConnected() const override { return m_open; }

    void Close() override {
        if (!m_open) return;
        // Without a session name the server would open a new session just for these leftover
        // blocks.
        if (!m_pending.isEmpty() && !m_session.isEmpty()) {
            try {
                Post();
            } catch (const std::exception&) {
                // The server ends the session on its own once it stays silent.
            }
        }
        m_open = false;
        Drop();
    }

private:
    [[noreturn]] void Fail(const QString& reason) {
        // The channel is closed for good, since m_open is not set to true again. The message
        // leaves out the user information of the address, which may hold a password.
        m_open = false;
        Drop();
        throw ERpcConnectionError(QStringLiteral("Ошибка обмена с сервером %1: %2")
                                      .arg(m_settings.url.toDisplayString(QUrl::RemoveUserInfo), reason));
    }

    [[noreturn]] void TimedOut() {
        m_open = false;
        Drop();
        throw ERpcTimeoutError(QStringLiteral("Превышено время ожидания ответа сервера (%1 мс)").arg(m_timeoutMs));
    }

    // Lets go of the socket only. The session name and m_open stay as they are, so Post can carry
    // on over a new connection.
    void Drop() {
        if (!m_socket) return;
        m_socket->abort();
        m_socket.reset();
    }

    // Milliseconds left for a wait (-1: no limit); the call times out when none are left.
    int Left(const QDeadlineTimer& deadline) {
        if (deadline.isForever()) return -1;
        const qint64 left = deadline.remainingTime();
        // Zero or less must not reach Qt's wait functions, where a negative time means no limit.
        if (left <= 0) TimedOut();
        return int(left);
    }

    void Open(const QDeadlineTimer& deadline) {
        const bool https = m_settings.url.scheme() == QLatin1String("https");
        const QString host = m_settings.url.host();
        m_socket = std::make_unique<QSslSocket>();
        m_socket->setProxy(m_proxy);
        if (https) {
            // Read once: the certificates file is parsed on the first connection, not on each.
            if (!m_tls) m_tls = rpctls::ClientConfiguration(m_settings.tls);
            m_socket->setSslConfiguration(*m_tls);
            m_socket->connectToHostEncrypted(host, quint16(m_settings.url.port(443)));
            if (!m_socket->waitForEncrypted(Left(deadline))) {
                // The wait gives the same false for a lost connection and for time running out;
                // the clock tells them apart, so that the caller gets the right exception type.
                if (deadline.hasExpired()) TimedOut();
                Fail(rpctls::FailureText(*m_socket));
            }
        } else {
            m_socket->connectToHost(host, quint16(m_settings.url.port(80)));
            if (!m_socket->waitForConnected(Left(deadline))) {
                if (deadline.hasExpired()) TimedOut();
                Fail(m_socket->errorString());
            }
        }
        // Small requests go out at once, instead of being held back until earlier data is
        // acknowledged.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    QByteArray Request(const QByteArray& body) const {
        const QUrl& url = m_settings.url;
        QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
        // The request line needs a path, so an address without one asks for the root.
        if (path.isEmpty()) path = "/";
        if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
        // An IPv6 address stands in brackets so that its colons are not taken for the port's: ::1
        // with port 8443 becomes [::1]:8443.
        if (host.contains(':')) host = '[' + host + ']';
        // port() is -1 when the address names none, and the header then leaves it out.
        if (url.port() > 0) host += ':' + QByteArray::number(url.port());
        QByteArray out = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
        out += "Content-Type: application/octet-stream\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        // The first request goes without a name; Post takes the one the server gives from the
        // response.
        if (!m_session.isEmpty()) out += "X-Vorna-Session: " + m_session + "\r\n";
        if (!m_settings.userName.isEmpty())
            out += "Authorization: Basic " +
                   (m_settings.userName + u':' + m_settings.password).toUtf8().toBase64() + "\r\n";
        out += "\r\n";
        return out + body;
    }

    // Reads until `enough` says the bytes have what is needed; false when the server closed the connection first.
    template <class Enough> bool ReadUntil(QByteArray& into, const QDeadlineTimer& deadline, Enough enough) {
        // The condition is asked before any wait, so a body that came together with the head is
        // complete without touching the socket.
        while (!enough()) {
            // Bytes already received are taken before the state is looked at; otherwise an answer
            // sent just before the server closed the connection would be lost.
            if (m_socket->bytesAvailable() > 0) {
                into += m_socket->readAll();
                continue;
            }
            if (m_socket->state() != QAbstractSocket::ConnectedState) return false;
            if (!m_socket->waitForReadyRead(Left(deadline)) && m_socket->bytesAvailable() == 0) {
                if (deadline.hasExpired()) TimedOut();
                if (m_socket->state() != QAbstractSocket::ConnectedState) return false;
            }
        }
        return true;
    }

    // One request and its response. Nothing when a kept-alive connection turned out closed
    // before a byte of the response came: the server let it go while idle and never read the
    // request, which may then be sent again on a new one.
    std::optional<THttpResponse> Exchange(const QByteArray& request, const QDeadlineTimer& deadline,
                                          bool reused) {
        m_socket->write(request);
        // A connection that failed while writing shows in the reading below.
        while (m_socket->bytesToWrite() > 0 || m_socket->encryptedBytesToWrite() > 0) {
            if (m_socket->waitForBytesWritten(Left(deadline))) continue;
            if (deadline.hasExpired()) TimedOut();
            break;
        }
        constexpr qsizetype kMaxHead = 64 * 1024;
        QByteArray in;
        qsizetype headEnd = -1;
        const bool headCame = ReadUntil(in, deadline, [&] {
            if (in.size() > kMaxHead) Fail(QStringLiteral("слишком длинный заголовок ответа"));
            return (headEnd = in.indexOf("\r\n\r\n")) >= 0;
        });
        if (!headCame) {
            // After even one byte the server may have run the call, and sending it again could run
            // it twice.
            if (reused && in.isEmpty()) return std::nullopt;
            Fail(m_socket->errorString());
        }
        THttpResponse response;
        // Splitting at LF leaves a CR at the end of each line, which trimmed() takes off.
        const QList<QByteArray> lines = in.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        bool statusOk = false;
        // In HTTP/1.1 200 OK the second part, 200, is the status; the reason after it may be
        // missing. value() gives an empty text for an absent part, which fails to convert.
        response.status = first.value(1).toInt(&statusOk);
        if (first.size() < 2 || !first[0].startsWith("HTTP/1.") || !statusOk)
            Fail(QStringLiteral("неверный ответ сервера"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Names are put in lower case to match the lookups below. A line without a name before
            // its colon is skipped, and a repeated header keeps its last value.
            if (colon > 0)
                response.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Holds for the response as a whole, so several smaller blocks must fit into the room of
        // one largest block together.
        const qint64 limit = qint64(m_settings.maxBlockBody) + TDataBlock::kHeaderSize;
        // What was read beyond the blank line is already the start of the body.
        response.body = in.mid(headEnd + 4);
        bool lengthOk = false;
        const qint64 length = response.headers.value("content-length").toLongLong(&lengthOk);
        // A missing header reads as empty text and does not convert, so a response sent in chunks
        // without a length is refused here.
        if (!lengthOk || length < 0) Fail(QStringLiteral("ответ без длины"));
        if (length > limit) Fail(QStringLiteral("ответ слишком велик"));
        if (!ReadUntil(response.body, deadline, [&] { return response.body.size() >= length; }))
            Fail(m_socket->errorString());
        response.body.truncate(length);
        // Done after the body is read. The next Post then opens a new connection instead of
        // writing to one that the server is closing.
        if (response.headers.value("connection").toLower() == "close") Drop();
        return response;
    }

    void Post() {
        const QByteArray body = std::move(m_pending);
        // The queue is emptied before the exchange, so the blocks of a failed request are not
        // added to a later one.
        m_pending.clear();
        // One deadline covers both attempts with their connecting, so a retry gets only the time
        // that is left. A time-out of zero or less means no limit.
        const QDeadlineTimer deadline =
            m_timeoutMs > 0 ? QDeadlineTimer(m_timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
        const QByteArray request = Request(body);
        std::optional<THttpResponse> response;
        // Runs twice at most: the first round may find its kept connection closed and get nothing,
        // while the second passes false for reused, so that Exchange either answers or throws.
        for (int attempt = 0; !response; ++attempt) {
            const bool reused = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
            if (!reused) {
                Drop();
                Open(deadline);
            }
            response = Exchange(request, deadline, reused && attempt == 0);
            if (!response) Drop();
        }
        // A response without this header clears the name, and the next request then goes out
        // without a session.
        m_session = response->headers.value("x-vorna-session");
        const int status = response->status;
        // The server's own reason: a request it refused, or that it is busy.
        if (status == 400 || status == 503) Fail(QString::fromUtf8(response->body));
        // Kept apart from the other statuses so that the caller can tell an ended session from a
        // failed exchange by the exception type.
        if (status == SessionEndedStatus) {
            m_open = false;
            Drop();
            throw ERpcSessionEnded(QString::fromUtf8(response->body));
        }
        if (status != 200) Fail(QStringLiteral("HTTP %1").arg(status));
        // All blocks are decoded before the first is queued, so a damaged body adds none of them
        // to m_inbox.
        for (TDataBlock& b : DecodeBlocks(response->body, m_settings.maxBlockBody))
            m_inbox.push_back(std::move(b));
    }

    THttpChannelSettings m_settings;
    int m_timeoutMs;
    // Set explicitly because a socket left at its default would use the proxy set for the whole
    // application.
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<QSslSocket> m_socket; // the kept-alive connection
    QByteArray m_session;
    // Encoded blocks waiting to be posted, one straight after another.
    QByteArray m_pending;
    std::deque<TDataBlock> m_inbox;
    bool m_open = true;
};

} // namespace

std::shared_ptr<TRpcConnection> ConnectHttp(const THttpChannelSettings& settings,
                                            TRpcConnectionOptions options) {
    const QString scheme = settings.url.scheme();
    if (!settings.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ERpcConnectionError(
            QStringLiteral("Неверный адрес сервера: \"%1\"").arg(settings.url.toString()));
    // Plain http has to be asked for through tls.plain, since the blocks and the password in the
    // Authorization header would travel unencrypted.
    if (scheme == QLatin1String("http") && !settings.tls.plain)
        throw ERpcConnectionError(QStringLiteral("Адрес сервера \"%1\" не защищён: нужен https")
                                      .arg(settings.url.toDisplayString()));
    if (!QCoreApplication::instance())
        throw ERpcConnectionError(QStringLiteral("HTTP-канал требует объекта приложения Qt"));
    // The transport's constructor opens no socket; the first Post does, so an unreachable server
    // shows there.
    return TRpcConnection::Create(std::make_unique<THttpTransport>(settings, options.callTimeoutMs), options);
}
