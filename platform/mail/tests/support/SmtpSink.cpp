/*
 * Plays an SMTP server on a thread of its own and parses the received data back into headers and
 * parts. Worker::run accepts clients one by one and Serve() answers each line by line; a finished
 * message goes through Parse() and Keep(), commands through KeepCommand(). The test thread reads
 * copies of both under m_lock and can wait on m_arrived. The constructor returns only once the
 * port is known, and the destructor stops the thread and waits for it.
 */
#include "support/SmtpSink.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <optional>
#include <stdexcept>

namespace {

constexpr int WaitSliceMs = 100;
constexpr auto MailDeadline = std::chrono::minutes(3);

// Waits up to 100 * 50 = 5000 ms for the bytes to leave, since the sink's thread runs no event
// loop that would send them.
bool SendLine(QTcpSocket& socket, const QByteArray& line) {
    socket.write(line + "\r\n");
    return socket.waitForBytesWritten(WaitSliceMs * 50);
}

QString DecodeWords(QString text) {
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="),
                                         QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch match;
    // Each round replaces the first encoded word and searches again, so several words in one text
    // are all decoded.
    while ((match = word.match(text)).hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(),
                     QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())));
    return text;
}

// The parts of one multipart body (nested multiparts flattened).
void ParseParts(const QByteArray& headers, const QByteArray& body, std::vector<TMailPart>& parts) {
    static const QRegularExpression boundaryExp(QStringLiteral("boundary=\"([^\"]+)\""));
    const auto match = boundaryExp.match(QString::fromLatin1(headers));
    // Without a boundary this is a single part. Its name comes from filename= and stays empty for
    // a text, which is how Text() finds it.
    if (!match.hasMatch()) {
        static const QRegularExpression nameExp(QStringLiteral("filename=\"([^\"]+)\""));
        const auto name = nameExp.match(QString::fromLatin1(headers));
        QByteArray data = body;
        if (headers.contains("base64")) data = QByteArray::fromBase64(QByteArray(body).replace("\r\n", ""));
        parts.push_back({name.hasMatch() ? DecodeWords(name.captured(1)) : QString(), data});
        return;
    }
    const QByteArray boundary = "--" + match.captured(1).toLatin1();
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        // Skips the boundary and its CRLF: for "--abc" found at 0 the part starts at 5 + 2 = 7.
        const qsizetype start = at + boundary.size() + 2;
        if (body.mid(at + boundary.size(), 2) == "--") break;
        const qsizetype next = body.indexOf(boundary, start);
        const QByteArray part = body.mid(start, (next < 0 ? body.size() : next) - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        // A nested multipart names its own boundary in the part's headers, so the recursion takes
        // it apart and appends to the same list.
        ParseParts(part.left(split), part.mid(split + 4), parts);
        at = next;
    }
}

TReceivedMail Parse(const QByteArray& raw, QStringList recipients) {
    TReceivedMail mail;
    mail.Raw = raw;
    mail.Recipients = std::move(recipients);
    const qsizetype end = raw.indexOf("\r\n\r\n");
    mail.Headers = raw.left(end);
    ParseParts(mail.Headers, raw.mid(end + 4), mail.Parts);
    return mail;
}

} // namespace

QString TReceivedMail::Text() const {
    for (const TMailPart& part : Parts)
        if (part.FileName.isEmpty()) return QString::fromUtf8(part.Data);
    return QString();
}

// The pointer leads into Parts, so it is valid only while this mail exists and its parts are
// unchanged.
const TMailPart* TReceivedMail::Attachment(const QString& fileName) const {
    for (const TMailPart& part : Parts)
        if (part.FileName == fileName) return &part;
    return nullptr;
}

QString TReceivedMail::Header(const QByteArray& name) const {
    for (const QByteArray& line : Headers.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Case is ignored, and the colon is part of the comparison, so a longer header name with
        // the same beginning does not match.
        if (trimmed.toLower().startsWith(QByteArray(name.toLower() + ":")))
            return DecodeWords(QString::fromUtf8(trimmed.mid(name.size() + 1).trimmed()));
    }
    return QString();
}

// The sink's thread: serves one client at a time with the blocking socket calls.
class TSmtpSink::Worker : public QThread {
public:
    explicit Worker(TSmtpSink& sink) : m_sink(sink) {}
    // Starts the thread and waits until it listens; false when it cannot.
    bool Start() {
        start();
        std::unique_lock guard(m_startLock);
        // The predicate covers a thread that was quicker than this wait, as well as spurious
        // wake-ups. m_listening is empty until the thread has tried to listen.
        m_started.wait(guard, [this] { return m_listening.has_value(); });
        return *m_listening;
    }

protected:
    void run() override {
        // Made on this thread, so that its socket notifiers belong to it.
        QTcpServer server;
        const bool listening = server.listen(QHostAddress::LocalHost, 0);
        // Written before m_listening is published under the lock, so the port is visible once
        // Start() returns.
        m_sink.m_port = server.serverPort();
        {
            std::lock_guard guard(m_startLock);
            m_listening = listening;
        }
        m_started.notify_all();
        while (listening && !m_sink.m_stop) {
            if (!server.waitForNewConnection(WaitSliceMs)) continue;
            std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
            if (!client) continue;
            ++m_sink.m_connections;
            Serve(*client);
            client->disconnectFromHost();
        }
    }

private:
    void Serve(QTcpSocket& socket) {
        QByteArray buffer;
        QByteArray data;
        QStringList recipients;
        bool inData = false;
        int authLines = 0; // credential lines still to come
        if (!SendLine(socket, "220 sink ESMTP")) return;
        while (!m_sink.m_stop) {
            // A client that has gone may have left bytes behind; they are read before the session
            // ends.
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) return;
            if (!socket.waitForReadyRead(WaitSliceMs) && socket.bytesAvailable() == 0) continue;
            buffer += socket.readAll();
            // One read can hold several lines or half of one; an incomplete line stays in buffer
            // until the rest arrives.
            for (qsizetype eol = buffer.indexOf("\r\n"); eol >= 0; eol = buffer.indexOf("\r\n")) {
                const QByteArray line = buffer.left(eol);
                buffer.remove(0, eol + 2);
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        // Stored before the 250 goes out, so a client that has its answer finds
                        // the mail in the sink.
                        m_sink.Keep(Parse(data, recipients));
                        data.clear();
                        recipients.clear();
                        SendLine(socket, "250 queued");
                    } else {
                        // The sender doubles a leading dot, so "..a" is kept as ".a". The lone dot
                        // that ends the data was caught above.
                        data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
                    }
                    continue;
                }
                m_sink.KeepCommand(QString::fromUtf8(line));
                // This line is a credential, not a command. With two expected, the first is
                // answered by another 334 and the second by the verdict.
                if (authLines > 0) {
                    if (--authLines > 0)
                        SendLine(socket, "334 UGFzc3dvcmQ6");
                    else
                        SendLine(socket, m_sink.m_refuseLogin ? "535 authentication failed" : "235 ok");
                    continue;
                }
                const QByteArray verb = line.left(4).toUpper();
                if (verb == "EHLO") {
                    SendLine(socket, "250-sink");
                    SendLine(socket, "250 AUTH PLAIN LOGIN");
                } else if (verb == "HELO" || verb == "MAIL" || verb == "RSET" || verb == "NOOP") {
                    if (verb == "RSET") recipients.clear();
                    SendLine(socket, "250 ok");
                } else if (verb == "RCPT") {
                    static const QRegularExpression address(QStringLiteral("<([^>]*)>"));
                    recipients << address.match(QString::fromUtf8(line)).captured(1);
                    SendLine(socket, "250 ok");
                } else if (verb == "AUTH") {
                    // "AUTH LOGIN" waits for two lines, or for one if an initial response came
                    // with it. "AUTH PLAIN" waits for one, or for none with an initial response,
                    // and is then answered at once.
                    const QList<QByteArray> words = line.simplified().split(' ');
                    const bool login = words.value(1).toUpper() == "LOGIN";
                    // Without an initial response the credentials follow on lines of their own.
                    authLines = login ? (words.size() > 2 ? 1 : 2) : (words.size() > 2 ? 0 : 1);
                    if (authLines > 0)
                        SendLine(socket, login && words.size() == 2 ? "334 VXNlcm5hbWU6" : "334 ");
                    else
                        SendLine(socket, m_sink.m_refuseLogin ? "535 authentication failed" : "235 ok");
                } else if (verb == "DATA") {
                    inData = true;
                    SendLine(socket, "354 go on");
                } else if (verb == "QUIT") {
                    SendLine(socket, "221 bye");
                    return;
                } else {
                    SendLine(socket, "502 unknown");
                }
            }
        }
    }

    TSmtpSink& m_sink;
    std::mutex m_startLock; // guards m_listening
    std::condition_variable m_started;
    std::optional<bool> m_listening;
};

TSmtpSink::TSmtpSink() {
    auto worker = std::make_unique<Worker>(*this);
    const bool listening = worker->Start();
    m_thread = std::move(worker);
    if (!listening) {
        // A throwing constructor does not run its own class's destructor, so the thread is waited
        // for here; a QThread must not be destroyed while it runs.
        m_thread->wait();
        throw std::runtime_error("the SMTP sink cannot listen");
    }
}

// The worker uses the sink's members, so it must have ended before they are destroyed.
TSmtpSink::~TSmtpSink() {
    m_stop = true;
    m_thread->wait();
}

void TSmtpSink::Keep(TReceivedMail mail) {
    {
        std::lock_guard guard(m_lock);
        m_mail.push_back(std::move(mail));
    }
    m_arrived.notify_all();
}

void TSmtpSink::KeepCommand(const QString& line) {
    std::lock_guard guard(m_lock);
    m_commands << line;
}

// Counts all mails since the sink was made, not since the last call.
bool TSmtpSink::WaitForMail(std::size_t count) {
    std::unique_lock guard(m_lock);
    return m_arrived.wait_for(guard, MailDeadline, [&] { return m_mail.size() >= count; });
}

// Returns a copy, so the caller can read it while the thread adds more mails.
std::vector<TReceivedMail> TSmtpSink::Mail() const {
    std::lock_guard guard(m_lock);
    return m_mail;
}

QStringList TSmtpSink::Commands() const {
    std::lock_guard guard(m_lock);
    return m_commands;
}
