#pragma once
// TCP ports for the servers of tests, and for the addresses where none may listen.
//
// The rule every test keeps: it never takes a port by listening on port 0 and closing the
// listener again, nor any other port of the kernel's ephemeral range
// (/proc/sys/net/ipv4/ip_local_port_range). Such a port belongs to nobody once closed: the kernel
// gives it to the next outgoing connection of any process on the machine (ctest runs many tests
// side by side, each with servers and clients on loopback), before the test's server binds it or
// between a server's stop and its restart, and the server's start then fails with "Error opening
// port ... in use"; a client that dials such a port may even meet itself.
//
// A test port is therefore taken outside the ephemeral range, where the kernel places no
// outgoing connection, and reserved: its lock file in /tmp/vorna-test-ports stays locked (flock)
// by the test process while the port is in use, so no other test process of any build on the
// machine takes it too, and the lock goes with the holder, even one that crashed. Before a port is
// handed out, a listener on every address checks that nothing outside the rule holds it. A
// server may then stop and start again on its reserved port as often as its test likes.
// A listener that keeps its port while it is used may still listen on port 0.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// A port reserved for its holder: the port is the holder's until the object goes.
class TTestPort {
public:
    TTestPort() = default; // no port
    // Reserves a port found free outside the ephemeral range; throws std::runtime_error when
    // none is.
    static TTestPort Reserve();

    TTestPort(TTestPort&& other) noexcept
        : m_lock(std::exchange(other.m_lock, -1)), m_number(std::exchange(other.m_number, 0)) {}
    TTestPort& operator=(TTestPort&& other) noexcept {
        if (this != &other) {
            Release();
            m_lock = std::exchange(other.m_lock, -1);
            m_number = std::exchange(other.m_number, 0);
        }
        return *this;
    }
    TTestPort(const TTestPort&) = delete;
    TTestPort& operator=(const TTestPort&) = delete;
    ~TTestPort() { Release(); }

    std::uint16_t Number() const noexcept { return m_number; }
    explicit operator bool() const noexcept { return m_number != 0; }

    // The file whose lock reserves `port`.
    static std::string LockFile(std::uint16_t port) {
        return std::string(LockFolder) + '/' + std::to_string(port);
    }

private:
    static constexpr int PoolFloor = 16384; // below: the ports of well-known services
    static constexpr const char* LockFolder = "/tmp/vorna-test-ports";

    TTestPort(int lock, std::uint16_t number) : m_lock(lock), m_number(number) {}
    void Release() noexcept {
        if (m_lock >= 0) ::close(m_lock);
        m_lock = -1;
        m_number = 0;
    }
    static std::vector<std::uint16_t> Pool();
    static int Lock(std::uint16_t port);
    static bool Listenable(std::uint16_t port);

    int m_lock = -1;
    std::uint16_t m_number = 0;
};

// A port reserved for the rest of the process's run: for a server listed in settings before it
// starts, or for an address nothing listens on (a server that cannot be reached).
inline std::uint16_t TestPort() {
    static std::mutex lock;
    static std::vector<TTestPort> kept;
    TTestPort port = TTestPort::Reserve();
    const std::uint16_t number = port.Number();
    const std::lock_guard hold(lock);
    kept.push_back(std::move(port));
    return number;
}

// The ports from PoolFloor up that the kernel never gives an outgoing connection.
inline std::vector<std::uint16_t> TTestPort::Pool() {
    int low = 32768, high = 60999; // the kernel's default when the file cannot be read
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int readLow = 0, readHigh = 0;
    if (range >> readLow >> readHigh && readLow > 0 && readHigh >= readLow) {
        low = readLow;
        high = readHigh;
    }
    std::vector<std::uint16_t> pool;
    for (int port = PoolFloor; port <= 65535; ++port)
        if (port < low || port > high) pool.push_back(std::uint16_t(port));
    return pool;
}

// The port's lock file, locked for this caller; -1 when another holder has it. The folder and
// its files are open to every user of the machine, so tests run by any of them keep apart.
inline int TTestPort::Lock(std::uint16_t port) {
    if (::mkdir(LockFolder, 0777) == 0) ::chmod(LockFolder, 01777);
    const std::string path = LockFile(port);
    const int file = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444);
    if (file < 0)
        throw std::runtime_error("cannot open the lock file of a test port " + path + ": " +
                                 std::strerror(errno));
    // A second open of the file in this process is a holder of its own, so threads keep apart
    // too.
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

// Whether a server may listen on the port now: a listener on every address (IPv6 and IPv4, as
// servers listen) with the address reuse servers set, so connections of an earlier holder that
// are closing do not count.
inline bool TTestPort::Listenable(std::uint16_t port) {
    const int one = 1, zero = 0;
    int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(port);
        const bool ok = ::setsockopt(probe, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) == 0 &&
                        ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                        ::bind(probe, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
                        ::listen(probe, 1) == 0;
        ::close(probe);
        return ok;
    }
    // No IPv6 on this machine.
    probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    const bool ok = ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                    ::bind(probe, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
                    ::listen(probe, 1) == 0;
    ::close(probe);
    return ok;
}

inline TTestPort TTestPort::Reserve() {
    const std::vector<std::uint16_t> pool = Pool();
    if (pool.empty()) throw std::runtime_error("no test ports: the ephemeral range covers every port");
    // From a random place of the pool, so that test processes seldom meet at the same locks.
    static std::mutex lock;
    static std::mt19937 random{std::random_device{}()};
    std::size_t start = 0;
    {
        const std::lock_guard hold(lock);
        start = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random);
    }
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const std::uint16_t port = pool[(start + i) % pool.size()];
        const int file = Lock(port);
        if (file < 0) continue;
        if (Listenable(port)) return TTestPort(file, port);
        ::close(file);
    }
    throw std::runtime_error("no free test port outside the ephemeral range");
}
