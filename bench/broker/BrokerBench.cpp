// The session broker over loopback TLS against the real ServerHost on a demo site made for the
// run: 10000 small server calls, and a fetch of 100000 rows of a provider into a client dataset.
// Measured in the same run against a bare TLS echo that moves the same bytes in the same round
// trips (counted on the broker's own connection) and against reading the same rows straight
// from the SQLite file.

#include "common/DemoSitePort.h"
#include "common/RunFigures.h"

#include <corelib/ConsoleSettings.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <rpc/SocketChannel.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

constexpr int Calls = 10000;
constexpr int Rows = 100000;
constexpr int WaitMs = 120000;
const QString Password = QStringLiteral("bench-1");
const char* const RowsQuery = "select ID, NAME, CITY, PHONE from customers order by ID";

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}
QString SitePath(const QString& relative) {
    return Folder().filePath(QStringLiteral("site/") + relative);
}

void Require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// The bytes of the blocks one round trip moves each way.
struct TTraffic {
    qint64 sent = 0;
    qint64 received = 0;
};

// The broker's socket transport, counting what it moves.
class TCountingTransport : public IBlockTransport {
public:
    TCountingTransport(std::unique_ptr<IBlockTransport> inner, TTraffic& traffic)
        : m_inner(std::move(inner)), m_traffic(traffic) {}
    void Send(const TDataBlock& block) override {
        m_traffic.sent += TDataBlock::kHeaderSize + block.body.size();
        m_inner->Send(block);
    }
    std::optional<TDataBlock> Receive(int timeoutMs) override {
        auto block = m_inner->Receive(timeoutMs);
        if (block) m_traffic.received += TDataBlock::kHeaderSize + block->body.size();
        return block;
    }
    bool IsConnected() const override { return m_inner->IsConnected(); }
    void Close() override { m_inner->Close(); }

private:
    std::unique_ptr<IBlockTransport> m_inner;
    TTraffic& m_traffic;
};

TTraffic& Counted() {
    static TTraffic traffic;
    return traffic;
}

std::unique_ptr<QSslSocket> ClientSocket(quint16 port) {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(SitePath(QStringLiteral("Bin/ServerHost.crt"))));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(QStringLiteral("localhost"), port);
    Require(socket->waitForEncrypted(WaitMs), "TLS: " + socket->errorString().toStdString());
    return socket;
}

// The server of the site: installed by the demo installer, its customers replaced by `Rows`
// generated ones, started on a free port with a module section for the bench's connect name.
class TSite {
public:
    TSite() {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("VORNA_INSTALL_ROOT"), SitePath(QString()));
        m_env.insert(QStringLiteral("VORNA_MACHINE_HIVE"),
                     Folder().filePath(QStringLiteral("site.machine.hive")));
        m_env.insert(QStringLiteral("VORNA_USER_HIVE"), Folder().filePath(QStringLiteral("site.user.hive")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder().filePath(QStringLiteral("run")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder().filePath(QStringLiteral("config")));
        QDir().mkpath(Folder().filePath(QStringLiteral("run")));
        QProcess installer;
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("VORNA_ADMIN_PASSWORD"), QStringLiteral("admin-bench-1"));
        env.insert(QStringLiteral("VORNA_DEMO_PASSWORD"), Password);
        env.insert(QStringLiteral("VORNA_DEMO_HASH_ROUNDS"), QStringLiteral("1000"));
        installer.setProcessEnvironment(env);
        installer.start(QStringLiteral(VORNA_DEMOSITE_EXE), {SitePath(QString())});
        Require(installer.waitForFinished(WaitMs) && installer.exitCode() == 0,
                "DemoSite: " + installer.readAllStandardError().toStdString());
        FillCustomers();
        Configure();
        m_server.setProcessEnvironment(m_env);
        m_server.start(QStringLiteral(VORNA_SERVERHOST_EXE), {});
        QByteArray said;
        while (!said.contains("Сервер приложений VORNA запущен")) {
            Require(m_server.state() != QProcess::NotRunning, "ServerHost: " + said.toStdString());
            m_server.waitForReadyRead(1000);
            said += m_server.readAllStandardError();
        }
    }
    ~TSite() {
        m_server.terminate();
        m_server.waitForFinished(WaitMs);
    }
    quint16 Port() const { return m_port; }

private:
    static void FillCustomers() {
        sqlite3* db = nullptr;
        Require(sqlite3_open(SitePath(QStringLiteral("DB/demo.db")).toUtf8().constData(), &db) == SQLITE_OK,
                "demo.db");
        sqlite3_exec(db, "begin; delete from orders; delete from customers", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into customers values (?, ?, ?, ?)", -1, &insert, nullptr);
        for (int i = 1; i <= Rows; ++i) {
            const QByteArray name = QStringLiteral("Покупатель %1").arg(i).toUtf8();
            const QByteArray city = QStringLiteral("Город %1").arg(i % 97).toUtf8();
            const QByteArray phone = QByteArray("+7 900 ") + QByteArray::number(1000000 + i);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, city.constData(), int(city.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
            Require(sqlite3_step(insert) == SQLITE_DONE, "insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Require(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
        sqlite3_close(db);
    }

    void Configure() {
        m_port = MoveDemoServerToAFreePort(SitePath(QStringLiteral("Bin/ServerHost.ini")),
                                           QStringLiteral("\n[CT_BENCH]\nSHOP=libDemoShop.so\n"));
    }

    QProcessEnvironment m_env;
    QProcess m_server;
    quint16 m_port = 0;
};

// A bare TLS echo with the server's certificate, on a thread of its own: each request names the
// size of its answer.
class TEcho {
public:
    TEcho() {
        std::promise<quint16> port;
        auto ready = port.get_future();
        m_thread = std::thread([&port] { Serve(port); });
        m_port = ready.get();
        Require(m_port != 0, "echo listen");
    }
    ~TEcho() { m_thread.join(); }
    quint16 Port() const { return m_port; }

private:
    // Hands the accepted socket over untouched, for the TLS handshake.
    class TListener : public QTcpServer {
    public:
        qintptr accepted = -1;

    protected:
        void incomingConnection(qintptr descriptor) override { accepted = descriptor; }
    };

    static void Serve(std::promise<quint16>& port) {
        TListener listener;
        port.set_value(listener.listen(QHostAddress::LocalHost, 0) ? listener.serverPort() : 0);
        if (!listener.waitForNewConnection(WaitMs) || listener.accepted < 0) return;
        auto socket = std::make_unique<QSslSocket>();
        socket->setSocketDescriptor(listener.accepted);
        QFile key(SitePath(QStringLiteral("Bin/ServerHost.key")));
        if (!key.open(QIODevice::ReadOnly)) return;
        socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        socket->setLocalCertificate(
            QSslCertificate::fromPath(SitePath(QStringLiteral("Bin/ServerHost.crt"))).value(0));
        socket->startServerEncryption();
        if (!socket->waitForEncrypted(WaitMs)) return;
        TSocketTransport transport(std::move(socket), kDefaultMaxBlockBody, WaitMs);
        try {
            while (auto request = transport.Receive(WaitMs)) {
                const quint32 reply = qFromLittleEndian<quint32>(request->body.constData());
                transport.Send(TDataBlock::Result(request->Action(), QByteArray(qsizetype(reply), '\0')));
            }
        } catch (const ERpcConnectionError&) {
            // The client is done.
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
};

// One round trip of the echo: blocks of the sizes counted on the broker's connection.
void EchoRoundTrip(TSocketTransport& echo, const TTraffic& traffic) {
    QByteArray body(qsizetype(std::max<qint64>(traffic.sent - TDataBlock::kHeaderSize, 4)), '\0');
    qToLittleEndian<quint32>(quint32(std::max<qint64>(traffic.received - TDataBlock::kHeaderSize, 0)),
                             body.data());
    echo.Send(TDataBlock::Call(asInvoke, body));
    Require(echo.Receive(WaitMs).has_value(), "echo read");
}

struct TRun {
    std::unique_ptr<TSite> site;
    std::unique_ptr<TEcho> echo;
    std::unique_ptr<TSocketTransport> echoSocket;
    TTraffic call;  // one small call
    TTraffic fetch; // one fetch of the rows
};
TRun& Run() {
    static TRun run;
    return run;
}

TTraffic Measure(const std::function<void()>& action) {
    const TTraffic before = Counted();
    action();
    return {Counted().sent - before.sent, Counted().received - before.received};
}

bool SmallCall() {
    return GetBrokerEntry()->IsUnitRunning(QStringLiteral("BenchUnit"));
}

int FetchRows() {
    int count = 0;
    Variant params, owner;
    const Variant packet = GetBrokerEntry()->GetServer()->AS_GetRecords(
        QStringLiteral("pvdCustomers"), -1, count, grMetaData | grReset, QString(), params, owner);
    TClientDataSet rows;
    rows.SetData(packet);
    return rows.RecordCount();
}

void BrokerCalls(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < Calls; ++i)
            benchmark::DoNotOptimize(SmallCall());
    state.SetItemsProcessed(state.iterations() * Calls);
}

void EchoCalls(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < Calls; ++i)
            EchoRoundTrip(*Run().echoSocket, Run().call);
    state.SetItemsProcessed(state.iterations() * Calls);
}

void BrokerFetch(benchmark::State& state) {
    for (auto _ : state)
        if (FetchRows() != Rows) state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * Rows);
}

void EchoFetch(benchmark::State& state) {
    for (auto _ : state)
        EchoRoundTrip(*Run().echoSocket, Run().fetch);
    state.SetItemsProcessed(state.iterations() * Rows);
}

void SqliteRead(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(SitePath(QStringLiteral("DB/demo.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, RowsQuery, -1, &st, nullptr);
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            for (int column = 1; column < 4; ++column) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, column));
                benchmark::DoNotOptimize(sqlite3_column_bytes(st, column));
            }
            ++rows;
        }
        sqlite3_reset(st);
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The client of the run: its own settings, the site's description, the counting transport.
void Connect(quint16 port) {
    QFile servers(Folder().filePath(QStringLiteral("appserver.ini")));
    Require(servers.open(QIODevice::WriteOnly), "appserver.ini");
    servers.write(QStringLiteral("[Bench]\nConnectionType=2\nHost=localhost\nPort=%1\nConnectName=CT_BENCH\n")
                      .arg(port)
                      .toUtf8());
    servers.close();
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, servers.fileName());
    SocketConnection().SetChannelOpener([port](const TRpcConnectionOptions& options) {
        auto socket = std::make_unique<TSocketTransport>(ClientSocket(port), kDefaultMaxBlockBody,
                                                         options.callTimeoutMs);
        return TRpcConnection::Create(std::make_unique<TCountingTransport>(std::move(socket), Counted()),
                                      options);
    });
    SetLoginService(std::make_shared<TCredentialsLogin>(QStringLiteral("ivanova"), Password));
    DoConnect(true, QStringLiteral("Bench"), QString());
    GetBrokerEntry()->GetDispatchConnection().SetCallTimeoutMs(WaitMs);
    GetBrokerEntry()->AddBusinessModule(QStringLiteral("SHOP"));
}

} // namespace

int main(int argc, char** argv) {
    const QString client = Folder().filePath(QStringLiteral("client"));
    qputenv("VORNA_INSTALL_ROOT", client.toUtf8());
    qputenv("VORNA_USER_HIVE", (client + QStringLiteral("/user.hive")).toUtf8());
    qputenv("VORNA_MACHINE_HIVE", (client + QStringLiteral("/machine.hive")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        TRun& run = Run();
        run.site = std::make_unique<TSite>();
        Connect(run.site->Port());
        // Warmed up first: the name of a call is looked up once per connection.
        SmallCall();
        run.call = Measure([] { SmallCall(); });
        run.fetch = Measure([] { Require(FetchRows() == Rows, "rows"); });
        std::printf("One small call moves %lld bytes out and %lld back; the fetch %lld out and %lld back.\n",
                    static_cast<long long>(run.call.sent), static_cast<long long>(run.call.received),
                    static_cast<long long>(run.fetch.sent), static_cast<long long>(run.fetch.received));
        run.echo = std::make_unique<TEcho>();
        run.echoSocket =
            std::make_unique<TSocketTransport>(ClientSocket(run.echo->Port()), kDefaultMaxBlockBody, WaitMs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The bench's server could not be made ready: %s\n", e.what());
        return 1;
    }
    benchmark::RegisterBenchmark("BrokerCalls", BrokerCalls)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("EchoCalls", EchoCalls)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BrokerFetch", BrokerFetch)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("EchoFetch", EchoFetch)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("SqliteRead", SqliteRead)->Unit(benchmark::kMillisecond)->Iterations(3);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const TRun& run = Run();
    std::printf("Time through the broker / time of the baseline, same run:\n");
    const struct {
        const char* what;
        const char* broker;
        const char* baseline;
    } ratios[] = {{"10000 small calls vs TLS echo", "BrokerCalls/iterations:3", "EchoCalls/iterations:3"},
                  {"100000 rows vs TLS echo", "BrokerFetch/iterations:3", "EchoFetch/iterations:3"},
                  {"100000 rows vs SQLite read", "BrokerFetch/iterations:3", "SqliteRead/iterations:3"}};
    for (const auto& r : ratios)
        if (reporter.Time(r.broker) > 0 && reporter.Time(r.baseline) > 0)
            std::printf("%-32s %10.1f ms %10.1f ms   ratio %.2f\n", r.what, reporter.Time(r.broker),
                        reporter.Time(r.baseline), reporter.Time(r.broker) / reporter.Time(r.baseline));
    run.echoSocket->Close();
    DoDisconnect();
    CloseServerConnections();
    Run().echoSocket.reset();
    Run().echo.reset();
    Run().site.reset();
    benchmark::Shutdown();
    return 0;
}
