/*
 * Checks CheckSMTPConnection against real loopback sockets. SMTPSink plays the server side on its
 * own thread while the test's thread runs the check, and FailureOf turns the outcome into a text
 * to compare. A second test aims at a port where nobody listens. Each sink serves one connection,
 * so each login case needs its own.
 */
#include "catalogui/SMTPCheck.h"

#include <variant/Exceptions.h>

#include <QByteArray>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A mail server of one connection on a loopback port: greets, offers AUTH PLAIN and accepts
// only robot/secret.
class SMTPSink {
public:
    // Port 0 from the zeroed address lets the system choose a free port, which getsockname then
    // reads back. The thread starts last, when the listener is set; a client that connects before
    // accept waits in the queue.
    SMTPSink() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Waits for Serve to finish, so a test must connect and then quit or close, or the join would
    // block.
    ~SMTPSink() {
        m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Serve() {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) return;
        // The ! makes use of the result of write, which a cast to void alone does not do for GCC's
        // unused-result warning.
        auto send = [client](const char* text) { (void)!::write(client, text, strlen(text)); };
        send("220 sink ESMTP\r\n");
        // TCP keeps no line boundaries: one read may end inside a line or bring several, so bytes
        // collect here until a CRLF completes a line.
        QByteArray pending;
        char buffer[512];
        bool awaitingCredentials = false;
        for (;;) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, got);
            qsizetype end;
            while ((end = pending.indexOf("\r\n")) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                auto credentials = [&](const QByteArray& encoded) {
                    // The length is given because the text starts with a zero byte: 1 + 5 for the
                    // user + 1 + 6 for the password = 13.
                    send(QByteArray::fromBase64(encoded) == QByteArray("\0robot\0secret", 13)
                             ? "235 ok\r\n"
                             : "535 denied\r\n");
                };
                // Tested before the commands, since the line after a 334 reply is data whatever it
                // begins with.
                if (awaitingCredentials) {
                    awaitingCredentials = false;
                    credentials(line);
                } else if (line.startsWith("EHLO")) {
                    // The hyphen after 250 announces a further line; the space marks the last one.
                    send("250-sink\r\n250 AUTH PLAIN\r\n");
                } else if (line == "AUTH PLAIN") {
                    awaitingCredentials = true;
                    send("334 \r\n");
                } else if (line.startsWith("AUTH PLAIN ")) {
                    credentials(line.mid(11));
                } else if (line.startsWith("QUIT")) {
                    send("221 bye\r\n");
                    ::close(client);
                    return;
                } else {
                    send("250 ok\r\n");
                }
            }
        }
        ::close(client);
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// An empty result means success. Exceptions of other types pass through and fail the test.
QString FailureOf(const TSMTPAccount& account) {
    try {
        CheckSMTPConnection(account);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(SMTPCheck, GreetsAndLogsInOnALoopbackServer) {
    struct Case {
        const char* name;
        QString user, password;
        QString failure;
    };
    const Case cases[] = {
        {"without an account", "", "", ""},
        {"with the right password", "robot", "secret", ""},
        {"with a wrong password", "robot", "guess", "Ошибка авторизации!"},
    };
    for (const Case& c : cases) {
        SMTPSink sink;
        EXPECT_EQ(FailureOf({"127.0.0.1", sink.Port(), c.user, c.password}), c.failure) << c.name;
    }
}

TEST(SMTPCheck, AServerThatIsNotThereFailsToConnect) {
    // A loopback port held by a socket that does not listen: connections to it are refused.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // The holder stays open during the check so that no other process can take the port. Only the
    // start of the message is compared.
    EXPECT_TRUE(FailureOf({"127.0.0.1", ntohs(address.sin_port), {}, {}})
                    .startsWith("Ошибка подключения к SMTP серверу"));
    ::close(holder);
}
