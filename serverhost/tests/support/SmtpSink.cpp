/*
 * Plays an SMTP server on loopback, far enough for a mail client to hand over its messages. The
 * constructor opens the listener and starts a thread, where Serve takes one client at a time and
 * ServeClient reads its lines as commands, credentials or message data. A finished message goes
 * through Parse into m_mail, and m_arrived wakes WaitForMail. The test's thread reads copies taken
 * under the same lock the serving thread writes under.
 */
#include "support/SmtpSink.h"

#include <QRegularExpression>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The waits on sockets are cut into slices so that the loops look at m_stop again; the
// destructor's join may take about this long.
constexpr int WaitSliceMs = 100;
constexpr auto MailDeadline = std::chrono::minutes(3);

bool SendLine(int socket, const QByteArray& line) {
    const QByteArray data = line + "\r\n";
    // With MSG_NOSIGNAL a client that has gone makes send fail instead of raising SIGPIPE, which
    // would end the test program.
    return ::send(socket, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
}

TReceivedMail Parse(const QByteArray& raw) {
    TReceivedMail mail;
    mail.Raw = raw;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    mail.Headers = raw.left(end);
    const QRegularExpression boundaryExp(QStringLiteral("boundary=\"([^\"]+)\""));
    const auto match = boundaryExp.match(QString::fromLatin1(mail.Headers));
    // Without a quoted boundary the message is a single part: its body is kept as sent, with no
    // decoding.
    if (!match.hasMatch()) {
        mail.Parts.push_back({QString(), raw.mid(end + 4)});
        return mail;
    }
    const QByteArray boundary = "--" + match.captured(1).toLatin1();
    const QByteArray text = raw.mid(end + 4);
    qsizetype at = text.indexOf(boundary);
    while (at >= 0) {
        const qsizetype start = at + boundary.size();
        // The closing boundary has two more dashes behind it: for the boundary "b" the parts start
        // at "--b" and the list ends at "--b--".
        if (text.mid(start, 2) == "--") break;
        const qsizetype next = text.indexOf(boundary, start);
        const QByteArray part = text.mid(start, (next < 0 ? text.size() : next) - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const QByteArray headers = part.left(split);
        QByteArray body = part.mid(split + 4);
        // Takes out the wrapping of the base64 lines and the line break that stands before the
        // next boundary.
        body.replace("\r\n", "");
        const QRegularExpression nameExp(QStringLiteral("filename=\"([^\"]+)\""));
        const auto name = nameExp.match(QString::fromLatin1(headers));
        QString fileName = name.hasMatch() ? name.captured(1) : QString();
        // An encoded name has 10 characters in front and "?=" behind: "=?UTF-8?B?YQ==?=" is 16
        // long, so mid(10, 4) gives "YQ==", which decodes to "a".
        if (fileName.startsWith(QStringLiteral("=?UTF-8?B?")))
            fileName =
                QString::fromUtf8(QByteArray::fromBase64(fileName.mid(10, fileName.size() - 12).toLatin1()));
        mail.Parts.push_back({fileName, headers.contains("base64") ? QByteArray::fromBase64(body) : body});
        at = next;
    }
    return mail;
}

} // namespace

QString TReceivedMail::Text() const {
    for (const TMailPart& part : Parts)
        if (part.FileName.isEmpty()) return QString::fromUtf8(part.Data);
    return QString();
}

// The pointer leads into Parts, so the mail must outlive it; Mail() returns copies, so keep its
// result in a variable first.
const TMailPart* TReceivedMail::Attachment(const QString& fileName) const {
    for (const TMailPart& part : Parts)
        if (part.FileName == fileName) return &part;
    return nullptr;
}

TSmtpSink::TSmtpSink() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so tests side by side do not collide; getsockname
    // then tells which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the SMTP sink cannot listen");
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and the port are set.
    m_thread = std::thread([this] { Serve(); });
}

TSmtpSink::~TSmtpSink() {
    m_stop = true;
    // The thread still polls the listener until it ends, so the join comes before the close.
    m_thread.join();
    ::close(m_listener);
}

void TSmtpSink::Serve() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, WaitSliceMs) <= 0) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++m_connections;
        ServeClient(client);
        ::close(client);
    }
}

void TSmtpSink::ServeClient(int socket) {
    QByteArray buffer;
    bool inData = false;
    bool inAuth = false;
    QByteArray data;
    if (!SendLine(socket, "220 sink ESMTP")) return;
    while (!m_stop) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, WaitSliceMs) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, n);
        // One read may bring several lines or a piece of one: whole lines are taken out here, and
        // the rest waits in the buffer for the next read.
        for (qsizetype eol = buffer.indexOf("\r\n"); eol >= 0; eol = buffer.indexOf("\r\n")) {
            const QByteArray line = buffer.left(eol);
            buffer.remove(0, eol + 2);
            if (inData) {
                if (line == ".") {
                    inData = false;
                    {
                        std::lock_guard guard(m_lock);
                        m_mail.push_back(Parse(data));
                    }
                    m_arrived.notify_all();
                    data.clear();
                    SendLine(socket, "250 queued");
                } else {
                    // Undoes the client's dot-stuffing: "..x" becomes ".x". A line of one dot has
                    // already ended the message above.
                    data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
                }
                continue;
            }
            {
                std::lock_guard guard(m_lock);
                m_commands << QString::fromUtf8(line);
            }
            if (inAuth) {
                inAuth = false;
                SendLine(socket, "235 ok");
                continue;
            }
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO") {
                SendLine(socket, "250-sink");
                SendLine(socket, "250 AUTH PLAIN");
            } else if (verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET" ||
                       verb == "NOOP") {
                SendLine(socket, "250 ok");
            } else if (verb == "AUTH") {
                // Without an initial response the credentials follow on a line of their own.
                inAuth = line.trimmed().count(' ') == 1;
                // "AUTH PLAIN" has one space, so 334 asks for the credentials; "AUTH PLAIN abc"
                // has two and is accepted at once. Any credentials will do.
                SendLine(socket, inAuth ? "334 " : "235 ok");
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

bool TSmtpSink::WaitForMail(std::size_t count) {
    std::unique_lock guard(m_lock);
    // The count is of all mail since the start, not of new mail; if enough is there already, the
    // call returns without waiting.
    return m_arrived.wait_for(guard, MailDeadline, [&] { return m_mail.size() >= count; });
}

std::vector<TReceivedMail> TSmtpSink::Mail() const {
    std::lock_guard guard(m_lock);
    return m_mail;
}

QStringList TSmtpSink::Commands() const {
    std::lock_guard guard(m_lock);
    return m_commands;
}
