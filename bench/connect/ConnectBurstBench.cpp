// A burst of clients connecting at once over loopback: each connects, then, once all have,
// shakes hands over TLS with the listener of a server (TRpcSocketServer, TLS on, its default
// limits). Printed per
// round: how many were served and the slowest connect; then the median of the rounds against a
// bare listener (listen with a full backlog and a thread that only accepts) measured in the same
// run. Arguments: the number of clients (1000) and of rounds (5). A third number caps the
// server's connections (MaxConnections) below the clients: each client then also asks for an
// object once through, and stays until all have their answers; printed per round are those told
// the server is busy, against the clients beyond the cap.

#include <rpc/DataBlock.h>
#include <rpc/SelfSignedCertificate.h>
#include <rpc/SocketServer.h>
#include <rpc/VariantCodec.h>

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Burst {
    double slowestMs = 0;
    int connected = 0;
    int served = 0; // connected and through the TLS handshake
    int busy = 0;   // of them, answered that the server is busy
};

// The answer to a request for an object, read from a client through its handshake: whether the
// server said it is busy.
bool ToldBusy(QSslSocket& socket) {
    TVariantWriter w;
    w.WriteVariant(Variant(QStringLiteral("Bench.Nothing")));
    socket.write(TDataBlock::Call(asCreateObject, w.Take()).ToBytes());
    TBlockDecoder decoder;
    for (;;) {
        if (auto block = decoder.Next()) {
            if (!block->IsResult() || block->Action() != asError) return false;
            TVariantReader r(block->body);
            return r.ReadString().contains(QStringLiteral("наибольшее число подключений"));
        }
        if (!socket.waitForReadyRead(60000)) return false;
        decoder.Feed(socket.readAll());
    }
}

int ConnectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    ::close(fd);
    return -1;
}

// `clients` threads connect at the same moment; with a certificate each then shakes hands.
Burst RunBurst(quint16 port, int clients, const QList<QSslCertificate>& trusted, bool ask = false) {
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    std::atomic<int> answered{0};
    std::vector<char> busy(std::size_t(clients), 0);
    std::atomic<bool> go{false};
    std::vector<double> connectMs(std::size_t(clients), -1.0);
    std::vector<char> served(std::size_t(clients), 0);
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(clients));
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            const auto start = Clock::now();
            const int fd = ConnectTo(port);
            if (fd >= 0)
                connectMs[std::size_t(i)] =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // Handshakes start once every client has connected: they take the processors' time,
            // which would otherwise count in the connects still under way.
            ++done;
            while (done.load() < clients)
                std::this_thread::yield();
            if (fd < 0) {
                ++answered;
                return;
            }
            if (trusted.isEmpty()) {
                served[std::size_t(i)] = 1;
                ::close(fd);
                return;
            }
            QSslSocket socket;
            QSslConfiguration config = socket.sslConfiguration();
            config.setCaCertificates(trusted);
            socket.setSslConfiguration(config);
            socket.setPeerVerifyName(QStringLiteral("localhost"));
            if (!socket.setSocketDescriptor(fd)) {
                ::close(fd);
                return;
            }
            socket.startClientEncryption();
            served[std::size_t(i)] = socket.waitForEncrypted(60000) ? 1 : 0;
            if (ask) {
                busy[std::size_t(i)] = served[std::size_t(i)] && ToldBusy(socket) ? 1 : 0;
                // A client within the cap keeps its place until every client has its answer.
                ++answered;
                while (answered.load() < clients)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            socket.abort();
        });
    while (ready.load() < clients)
        std::this_thread::yield();
    go = true;
    for (auto& t : threads)
        t.join();
    Burst b;
    for (int i = 0; i < clients; ++i) {
        if (connectMs[std::size_t(i)] < 0) continue;
        ++b.connected;
        b.slowestMs = std::max(b.slowestMs, connectMs[std::size_t(i)]);
        b.served += served[std::size_t(i)];
        b.busy += busy[std::size_t(i)];
    }
    return b;
}

// Listens with a backlog for the whole burst and only accepts; what it accepted is closed when
// the burst is over.
class BareListener {
public:
    BareListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(m_fd, 4096) != 0)
            std::abort();
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &size);
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] {
            for (int fd; (fd = ::accept(m_fd, nullptr, nullptr)) >= 0;)
                m_accepted.push_back(fd);
        });
    }
    ~BareListener() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        for (int fd : m_accepted)
            ::close(fd);
    }
    quint16 Port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_accepted;
    std::thread m_thread;
};

// Both ends of every connection live in this process, so its descriptor table would grow during
// the first burst. The kernel grows it by doubling, and each growth in a process of many threads
// waits for a grace period of the kernel's lock-free readers: some tens of milliseconds charged to
// the connects under way, which no real client, a process of its own, pays. So the table is grown
// once, before the rounds, to hold every descriptor a round opens.
void GrowDescriptorTable(int descriptors) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, descriptors);
    if (high >= 0) ::close(high);
    else std::printf("the descriptor table could not be grown to %d: the first round may be slower\n", descriptors);
    ::close(fd);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Options meant for the other benchmarks (scripts/bench.sh passes them to all) are skipped.
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i)
        if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) numbers.push_back(std::atoi(argv[i]));
    const int clients = numbers.size() > 0 ? numbers[0] : 1000;
    const int rounds = numbers.size() > 1 ? numbers[1] : 5;
    const int cap = numbers.size() > 2 ? numbers[2] : 0;
    // Both ends of every connection live in this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Per client: its socket, the server's accepted one, and room for the TLS objects of each.
    GrowDescriptorTable(4 * clients + 64);
    QTemporaryDir dir;
    const QString certificate = dir.filePath(QStringLiteral("server.crt"));
    MakeSelfSignedCertificate(certificate, dir.filePath(QStringLiteral("server.key")),
                              {QStringLiteral("localhost")});
    const QList<QSslCertificate> trusted = QSslCertificate::fromPath(certificate);

    TRpcServerSettings settings;
    settings.address = QHostAddress::LocalHost;
    settings.port = 0;
    settings.tls.certificateFile = certificate;
    settings.tls.privateKeyFile = dir.filePath(QStringLiteral("server.key"));
    settings.maxConnections = cap > 0 ? cap : std::max(settings.maxConnections, clients);
    TRpcSocketServer server(settings);
    server.Open();

    std::vector<double> listener, bare;
    std::printf("%d clients at once over loopback, %d rounds\n", clients, rounds);
    if (cap > 0) {
        std::printf("MaxConnections %d: each client asks for an object once through\n", cap);
        for (int r = 0; r < rounds; ++r) {
            const Burst b = RunBurst(server.Port(), clients, trusted, true);
            std::printf("round %d: %4d connected, %4d through TLS, %4d told the server is busy (%d beyond the cap)\n",
                        r + 1, b.connected, b.served, b.busy, std::max(0, clients - cap));
        }
        server.Close();
        return 0;
    }
    for (int r = 0; r < rounds; ++r) {
        const Burst b = RunBurst(server.Port(), clients, trusted);
        listener.push_back(b.slowestMs);
        std::printf("listener  round %d: %4d connected, %4d served over TLS, slowest connect %8.2f ms\n",
                    r + 1, b.connected, b.served, b.slowestMs);
        BareListener bareListener;
        const Burst c = RunBurst(bareListener.Port(), clients, {});
        bare.push_back(c.slowestMs);
        std::printf("bare      round %d: %4d connected,                  slowest connect %8.2f ms\n", r + 1,
                    c.connected, c.slowestMs);
    }
    server.Close();
    std::printf("\nSlowest connect, median of the rounds: listener %.2f ms, bare %.2f ms, ratio %.2f\n",
                Median(listener), Median(bare), Median(bare) > 0 ? Median(listener) / Median(bare) : 0.0);
    return 0;
}
