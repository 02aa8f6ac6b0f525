// A burst of clients connecting at once over loopback to the listener of a server
// (TRpcSocketServer, TLS on, its default limits): each times its whole connect as it feels it,
// the TCP connect, the TLS handshake and the first answer (to a request for an object the server
// does not have). Printed per round: how many were answered, the median and the slowest connect;
// then the medians of the rounds against a bare TLS listener measured in the same run, rounds
// alternating, which does the same with nothing else (a thread per client that shakes hands,
// reads the request and answers it). Arguments: the number of clients (1000) and of rounds (5).
// A third number caps the server's connections (MaxConnections) below the clients: the clients
// within the cap then stay until all have their answers, and printed per round are those told
// the server is busy, against the clients beyond the cap.

#include <rpc/DataBlock.h>
#include <rpc/SelfSignedCertificate.h>
#include <rpc/SocketServer.h>
#include <rpc/VariantCodec.h>

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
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
#include <utility>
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
    double medianMs = 0;  // of the connects answered
    double slowestMs = 0; // of the connects answered
    int connected = 0;
    int served = 0;   // connected and through the TLS handshake
    int answered = 0; // of them, given an answer to their request
    int busy = 0;     // of them, answered that the server is busy
};

// What the server says to a client past its connections.
const QString BusyText = QStringLiteral("наибольшее число подключений");

enum class Answer { None, Other, Busy };

// The answer to a request for an object the server does not have: whether there was one, and
// whether it said the server is busy.
Answer Ask(QSslSocket& socket) {
    TVariantWriter w;
    w.WriteVariant(Variant(QStringLiteral("Bench.Nothing")));
    socket.write(TDataBlock::Call(asCreateObject, w.Take()).ToBytes());
    TBlockDecoder decoder;
    // What came with the handshake is read before waiting for more.
    for (;;) {
        decoder.Feed(socket.readAll());
        if (auto block = decoder.Next()) {
            if (!block->IsResult() || block->Action() != asError) return Answer::Other;
            TVariantReader r(block->body);
            return r.ReadString().contains(BusyText) ? Answer::Busy : Answer::Other;
        }
        if (!socket.waitForReadyRead(60000)) return Answer::None;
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// `clients` threads connect at the same moment, each through its handshake and first answer.
// With `stay`, a client keeps its connection until every client has its answer.
Burst RunBurst(quint16 port, int clients, const QList<QSslCertificate>& trusted, bool stay = false) {
    std::atomic<int> ready{0};
    std::atomic<int> answered{0};
    std::atomic<bool> go{false};
    std::vector<double> wholeMs(std::size_t(clients), -1.0);
    std::vector<char> connected(std::size_t(clients), 0);
    std::vector<char> served(std::size_t(clients), 0);
    std::vector<char> busy(std::size_t(clients), 0);
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(clients));
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            const auto at = std::size_t(i);
            QSslSocket socket;
            QSslConfiguration config = socket.sslConfiguration();
            config.setCaCertificates(trusted);
            socket.setSslConfiguration(config);
            socket.setPeerVerifyName(QStringLiteral("localhost"));
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            const auto start = Clock::now();
            const int fd = ConnectTo(port);
            connected[at] = fd >= 0 ? 1 : 0;
            if (fd >= 0 && socket.setSocketDescriptor(fd)) {
                socket.startClientEncryption();
                served[at] = socket.waitForEncrypted(60000) ? 1 : 0;
                const Answer answer = served[at] ? Ask(socket) : Answer::None;
                if (answer != Answer::None)
                    wholeMs[at] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                busy[at] = answer == Answer::Busy ? 1 : 0;
            } else if (fd >= 0) {
                ::close(fd);
            }
            ++answered;
            while (stay && answered.load() < clients)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            socket.abort();
        });
    while (ready.load() < clients)
        std::this_thread::yield();
    go = true;
    for (auto& t : threads)
        t.join();
    Burst b;
    std::vector<double> answeredMs;
    for (int i = 0; i < clients; ++i) {
        const auto at = std::size_t(i);
        b.connected += connected[at];
        b.served += served[at];
        b.busy += busy[at];
        if (wholeMs[at] >= 0) answeredMs.push_back(wholeMs[at]);
    }
    b.answered = int(answeredMs.size());
    b.medianMs = Median(answeredMs);
    b.slowestMs = answeredMs.empty() ? 0.0 : *std::max_element(answeredMs.begin(), answeredMs.end());
    return b;
}

// A TLS listener with nothing else: listens with a backlog for the whole burst, and for each
// client a thread shakes hands, reads one request block and answers it with an error block, then
// waits for the client to go. The threads are joined when the listener goes.
class BareTlsListener {
public:
    explicit BareTlsListener(QSslConfiguration config) : m_config(std::move(config)) {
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
        TVariantWriter w;
        w.WriteVariant(Variant(QStringLiteral("Класс не найден")));
        m_answer = TDataBlock::Result(asError, w.Take()).ToBytes();
        m_acceptor = std::thread([this] {
            for (int fd; (fd = ::accept(m_fd, nullptr, nullptr)) >= 0;)
                m_clients.emplace_back([this, fd] { Serve(fd); });
        });
    }
    ~BareTlsListener() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_acceptor.join();
        for (auto& client : m_clients)
            client.join();
    }
    quint16 Port() const { return m_port; }

private:
    void Serve(int fd) {
        QSslSocket socket;
        socket.setSslConfiguration(m_config);
        if (!socket.setSocketDescriptor(fd)) {
            ::close(fd);
            return;
        }
        socket.startServerEncryption();
        if (!socket.waitForEncrypted(60000)) return;
        // The request may have come with the handshake: what is there is read before waiting.
        TBlockDecoder decoder;
        for (decoder.Feed(socket.readAll()); !decoder.Next(); decoder.Feed(socket.readAll()))
            if (!socket.waitForReadyRead(60000)) return;
        socket.write(m_answer);
        socket.flush();
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(60000))
            socket.readAll();
    }

    const QSslConfiguration m_config;
    int m_fd = -1;
    quint16 m_port = 0;
    QByteArray m_answer;
    std::thread m_acceptor;
    std::vector<std::thread> m_clients; // the acceptor's alone until it is joined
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

    // The bare listener's TLS as the server sets its own up.
    QFile keyFile(settings.tls.privateKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly) || trusted.isEmpty()) std::abort();
    QSslConfiguration bareTls = QSslConfiguration::defaultConfiguration();
    bareTls.setLocalCertificateChain(trusted);
    bareTls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    bareTls.setPeerVerifyMode(QSslSocket::VerifyNone);
    bareTls.setProtocol(QSsl::TlsV1_2OrLater);

    std::printf("%d clients at once over loopback, %d rounds; a connect: TCP, TLS handshake, first answer\n",
                clients, rounds);
    if (cap > 0) {
        std::printf("MaxConnections %d: the clients within it stay until all have their answers\n", cap);
        for (int r = 0; r < rounds; ++r) {
            const Burst b = RunBurst(server.Port(), clients, trusted, true);
            std::printf("round %d: %4d connected, %4d through TLS, %4d told the server is busy (%d beyond the cap)\n",
                        r + 1, b.connected, b.served, b.busy, std::max(0, clients - cap));
        }
        server.Close();
        return 0;
    }
    std::vector<double> listenerMedian, listenerSlowest, bareMedian, bareSlowest;
    const auto print = [](const char* who, int round, const Burst& b) {
        std::printf("%-9s round %d: %4d connected, %4d through TLS, %4d answered; connect median %8.2f ms, "
                    "slowest %8.2f ms\n",
                    who, round, b.connected, b.served, b.answered, b.medianMs, b.slowestMs);
    };
    for (int r = 0; r < rounds; ++r) {
        const Burst b = RunBurst(server.Port(), clients, trusted);
        listenerMedian.push_back(b.medianMs);
        listenerSlowest.push_back(b.slowestMs);
        print("listener", r + 1, b);
        BareTlsListener bareListener(bareTls);
        const Burst c = RunBurst(bareListener.Port(), clients, trusted);
        bareMedian.push_back(c.medianMs);
        bareSlowest.push_back(c.slowestMs);
        print("bare TLS", r + 1, c);
    }
    server.Close();
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nWhole connect, medians of the rounds: median listener %.2f ms, bare TLS %.2f ms, ratio %.2f; "
                "slowest listener %.2f ms, bare TLS %.2f ms, ratio %.2f\n",
                Median(listenerMedian), Median(bareMedian), ratio(Median(listenerMedian), Median(bareMedian)),
                Median(listenerSlowest), Median(bareSlowest), ratio(Median(listenerSlowest), Median(bareSlowest)));
    return 0;
}
