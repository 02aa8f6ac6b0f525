// What only the server engine does: waiting for a server that does not answer.

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlError.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

TEST(PgConnection, ConnectGivesUpOnASilentServer) {
    // A loopback socket that accepts connections at the kernel level and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    TSqlConnection c(QStringLiteral("Provider=PostgreSQL;host=127.0.0.1 port=%1 dbname=none user=none sslmode=disable")
                         .arg(ntohs(addr.sin_port)));
    c.SetConnectionTimeout(2);
    const auto started = std::chrono::steady_clock::now();
    try {
        c.Open();
        ADD_FAILURE() << "connected to a silent server";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.NativeError(), QStringLiteral("08001"));
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    // The client library counts its connect time-out in whole seconds of the wall clock, so two
    // seconds may end just over one second after the start; it must not end at once.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_FALSE(c.Connected());
    ::close(listener);
}
