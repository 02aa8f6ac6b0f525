/*
 * Forwards traffic between clients and one server over loopback and closes a connection at a
 * chosen call. Accept, on a thread of its own, gives each client a thread running Relay, which
 * opens its own connection to the server, decodes the bytes of both sides into blocks and sends
 * them on one by one. The test's thread arms the marker through CutAt and the relay threads look
 * for it through TakeMarked, so that state is guarded by m_mutex, while m_cut is atomic and read
 * without it.
 */
#include "support/CuttingRelay.h"

#include <rpc/DataBlock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to a closed
// peer into an error; without it SIGPIPE would end the test process.
bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

int ConnectLoopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// UTF-16 with the low byte first: TR becomes the bytes 54 00 52 00.
QByteArray WireText(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

TCuttingRelay::TCuttingRelay(quint16 serverPort) : m_serverPort(serverPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back. The pipe must exist before the acceptor thread starts, as Accept polls it.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(m_stop) != 0)
        throw std::runtime_error("the relay cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

TCuttingRelay::~TCuttingRelay() {
    // The byte is never read, so the pipe stays readable and wakes each thread that polls it. The
    // acceptor is joined first because it alone adds to m_lines.
    const char stop = 1;
    if (::write(m_stop[1], &stop, 1) != 1) std::perror("relay stop");
    m_acceptor.join();
    for (std::thread& line : m_lines)
        line.join();
    ::close(m_listener);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

void TCuttingRelay::CutAt(const QString& text, TCut cut) {
    std::lock_guard lock(m_mutex);
    m_markers = {WireText(text), text.toUtf8()};
    m_cutKind = cut;
    m_armed = true;
    m_cut = false;
}

void TCuttingRelay::PassAll() {
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_cut = false;
}

bool TCuttingRelay::TakeMarked(const QByteArray& body, TCut& cut) {
    std::lock_guard lock(m_mutex);
    if (!m_armed) return false;
    for (const QByteArray& marker : m_markers)
        if (body.contains(marker)) {
            // Disarmed under the same lock that found the marker, so with several connections open
            // just one call is cut and later ones pass.
            m_armed = false;
            cut = m_cutKind;
            return true;
        }
    return false;
}

void TCuttingRelay::Accept() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client >= 0) m_lines.emplace_back([this, client] { Relay(client); });
    }
}

// Passes whole blocks each way; the marked call ends the line.
void TCuttingRelay::Relay(int client) {
    const int server = ConnectLoopback(m_serverPort);
    TBlockDecoder fromClient;
    TBlockDecoder fromServer;
    bool answerToLose = false;
    bool open = server >= 0;
    char buffer[65536];
    while (open) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN)) break;
        for (int side = 0; side < 2 && open; ++side) {
            if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            TBlockDecoder& decoder = side == 0 ? fromClient : fromServer;
            decoder.Feed(QByteArray(buffer, n));
            while (open) {
                const std::optional<TDataBlock> block = decoder.Next();
                if (!block) break;
                TCut cut = TCut::BeforeCall;
                if (side == 0 && !block->IsResult() && TakeMarked(block->body, cut)) {
                    if (cut == TCut::BeforeCall) {
                        // Set before the sockets close, so whoever has seen the line break finds
                        // HasCut true.
                        m_cut = true;
                        open = false;
                        break;
                    }
                    answerToLose = true;
                } else if (side == 1 && answerToLose && block->IsResult() && block->Action() != asEnded) {
                    // The marked call has already gone to the server and its result is dropped
                    // here; a result with asEnded does not count as the answer and is passed on.
                    m_cut = true;
                    open = false;
                    break;
                }
                open = SendAll(side == 0 ? server : client, block->ToBytes());
            }
        }
    }
    if (server >= 0) ::close(server);
    ::close(client);
}
