// The ports of tests: outside the ephemeral range, each held by one holder at a time, and open to
// its server again after a stop.

#include <testing/TestPorts.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Whether another holder (a process of its own: a new open file description) could lock the
// port's file now.
bool OthersMayTake(std::uint16_t port) {
    const int file = ::open(TTestPort::LockFile(port).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return true;
    const bool locked = ::flock(file, LOCK_EX | LOCK_NB) == 0;
    ::close(file);
    return locked;
}

TEST(TestPorts, ReservedPortsLieOutsideTheEphemeralRangeAndAreHeldUntilReleased) {
    int low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    ASSERT_GT(low, 0);
    std::vector<TTestPort> held;
    std::set<std::uint16_t> numbers;
    for (int i = 0; i < 40; ++i) {
        held.push_back(TTestPort::Reserve());
        const std::uint16_t port = held.back().Number();
        EXPECT_TRUE(port < low || port > high) << port;
        EXPECT_GE(port, 1024);
        EXPECT_TRUE(numbers.insert(port).second) << port << " handed out twice";
        EXPECT_FALSE(OthersMayTake(port)) << port;
    }
    const std::uint16_t first = held.front().Number();
    TTestPort moved = std::move(held.front());
    EXPECT_FALSE(held.front());
    EXPECT_FALSE(OthersMayTake(first));
    moved = TTestPort();
    EXPECT_TRUE(OthersMayTake(first));
    const std::uint16_t kept = TestPort();
    EXPECT_FALSE(OthersMayTake(kept));
}

// A server that served a client and stopped listens on its port again at once, while the
// connection it closed still waits out its time on that port.
TEST(TestPorts, AStoppedServerListensOnItsPortAgain) {
    const TTestPort port = TTestPort::Reserve();
    for (int round = 0; round < 3; ++round) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::Any, port.Number())) << server.errorString().toStdString();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port.Number());
        ASSERT_TRUE(client.waitForConnected(30000));
        ASSERT_TRUE(server.waitForNewConnection(30000));
        QTcpSocket* served = server.nextPendingConnection();
        served->disconnectFromHost(); // the server closes first: its side waits on the port
        ASSERT_TRUE(client.state() == QAbstractSocket::UnconnectedState || client.waitForDisconnected(30000));
        server.close();
    }
}

} // namespace
