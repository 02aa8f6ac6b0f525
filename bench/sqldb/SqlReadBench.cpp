// Reading 100000 rows of four columns (integer, text, decimal, date-time) through the SQL layer,
// as values of the platform, and into the datasets built on it (an ADO dataset walked record by
// record, the data packet a provider makes of it, a client dataset fed by that provider and
// walked), against the same query through the bare sqlite3 and libpq APIs, all in the same run.
// The PostgreSQL runs happen when VORNA_PG_CONNINFO names a cluster (scripts/bench.sh starts one).

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <dataset/Provider.h>
#include <dataset/ProviderAppServer.h>
#include <sqldb/ADODataSet.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <cstdlib> // defines __GLIBC__ with the C library's own headers
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int Rows = 100000;
const char* const Query = "SELECT id, name, amount, stamp FROM bench_read ORDER BY id";

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

QString SqliteFile() { return Folder().filePath(QStringLiteral("bench.db")); }
QString PgConnInfo() { return qEnvironmentVariable("VORNA_PG_CONNINFO"); }

void Fill(TSqlConnection& c, const QString& stampType) {
    c.Execute(QStringLiteral("DROP TABLE IF EXISTS bench_read; CREATE TABLE bench_read (id INTEGER PRIMARY KEY, "
                             "name VARCHAR(40), amount NUMERIC(12,2), stamp %1)")
                  .arg(stampType));
    TSqlTransaction transaction(c);
    TSqlStatement insert(c, QStringLiteral("INSERT INTO bench_read VALUES (?, ?, ?, ?)"));
    for (int i = 1; i <= Rows; ++i) {
        insert.SetParams({i, QStringLiteral("Контрагент %1").arg(i), Variant::FromCurrencyScaled(qint64(i) * 1234),
                          Variant::FromDate(45000.0 + i / 1440.0)});
        insert.Execute();
    }
    transaction.Commit();
}

// Page faults per iteration, shown next to each run: a read that lets the C library hand its freed
// heap back to the system pays for faulting it in again on the next read, which a rate alone hides.
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state) : m_state(state), m_start(Faults()) {}
    ~FaultCount() {
        m_state.counters["faults"] =
            benchmark::Counter(double(Faults() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    static long Faults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }
    benchmark::State& m_state;
    const long m_start;
};

// Every value of every row through the layer, as Variants.
void ReadThroughLayer(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    TSqlStatement st(c, QString::fromLatin1(Query));
    const FaultCount faults(state);
    for (auto _ : state) {
        st.Open();
        int rows = 0;
        while (st.Next()) {
            for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(st.Value(i));
            ++rows;
        }
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Every value of every record of an open dataset, as Variants.
int Walk(TDataSet& ds) {
    int rows = 0;
    const int n = ds.FieldCount();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(ds.Fields(i)->Value());
        ++rows;
    }
    return rows;
}

// The rows into an ADO dataset, which is then walked.
void ReadIntoADODataSet(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    TADOQuery ds;
    ds.SetConnection(&c);
    ds.SetCommandText(QString::fromLatin1(Query));
    const FaultCount faults(state);
    for (auto _ : state) {
        ds.Open();
        const int rows = Walk(ds);
        ds.Close();
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The data packet a provider makes of the ADO dataset's rows, as it travels to a client.
void ReadIntoPacket(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    TADOQuery ds;
    ds.SetConnection(&c);
    ds.SetCommandText(QString::fromLatin1(Query));
    TDataSetProvider provider;
    provider.SetDataSet(&ds);
    const FaultCount faults(state);
    for (auto _ : state) {
        int rows = 0;
        Variant params, owner;
        benchmark::DoNotOptimize(provider.GetRecords(-1, rows, 0, QString(), params, owner));
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The rows into a client dataset through a provider, which is then walked.
void ReadIntoClientDataSet(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    TADOQuery ds;
    ds.SetConnection(&c);
    ds.SetCommandText(QString::fromLatin1(Query));
    TDataSetProvider provider;
    provider.SetProviderName(QStringLiteral("pvdRead"));
    provider.SetDataSet(&ds);
    auto server = std::make_shared<TProviderAppServer>();
    server->RegisterProvider(&provider);
    TClientDataSet client;
    client.SetAppServer(server);
    client.SetProviderName(QStringLiteral("pvdRead"));
    const FaultCount faults(state);
    for (auto _ : state) {
        client.Open();
        const int rows = Walk(client);
        client.Close();
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    server->UnRegisterProvider(&provider);
    state.SetItemsProcessed(state.iterations() * Rows);
}

QString SqliteConnection() {
    return QStringLiteral("Data Source=") + SqliteFile();
}
QString PgConnection() {
    return QStringLiteral("Provider=PostgreSQL;") + PgConnInfo();
}

void SqliteLayer(benchmark::State& state) {
    ReadThroughLayer(state, SqliteConnection());
}
void SqliteADODataSet(benchmark::State& state) {
    ReadIntoADODataSet(state, SqliteConnection());
}
void SqlitePacket(benchmark::State& state) {
    ReadIntoPacket(state, SqliteConnection());
}
void SqliteClientDataSet(benchmark::State& state) {
    ReadIntoClientDataSet(state, SqliteConnection());
}

void SqliteBare(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(SqliteFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, Query, -1, &st, nullptr);
    const FaultCount faults(state);
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_bytes(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(st, 2));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
            benchmark::DoNotOptimize(sqlite3_column_bytes(st, 3));
            ++rows;
        }
        sqlite3_reset(st);
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * Rows);
}

void PgLayer(benchmark::State& state) {
    ReadThroughLayer(state, PgConnection());
}
void PgADODataSet(benchmark::State& state) {
    ReadIntoADODataSet(state, PgConnection());
}
void PgPacket(benchmark::State& state) {
    ReadIntoPacket(state, PgConnection());
}
void PgClientDataSet(benchmark::State& state) {
    ReadIntoClientDataSet(state, PgConnection());
}

void PgBare(benchmark::State& state) {
    PGconn* conn = PQconnectdb(PgConnInfo().toUtf8().constData());
    const FaultCount faults(state);
    for (auto _ : state) {
        PGresult* r = PQexec(conn, Query);
        const int rows = PQntuples(r);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 4; ++col) {
                benchmark::DoNotOptimize(PQgetisnull(r, row, col));
                benchmark::DoNotOptimize(PQgetvalue(r, row, col));
                benchmark::DoNotOptimize(PQgetlength(r, row, col));
            }
        PQclear(r);
        if (rows != Rows) state.SkipWithError("wrong row count");
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Memory freed after a large read stays in the process for the next read, as the server keeps it
// while its clients stay: blocks up to 32 MiB come from the heap and up to 64 MiB of freed heap
// is kept, the limits the C library reaches by itself only after the first large reads. The
// policy is this program's own: no library tunes the allocator of the process it runs in.
bool KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
    constexpr int LargestHeapBlock = 32 * 1024 * 1024;
    // Either call also stops the library's own adjustment, so both limits are set.
    const bool blocks = mallopt(M_MMAP_THRESHOLD, LargestHeapBlock) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, 2 * LargestHeapBlock) == 1;
    return blocks && kept;
#else
    return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // As the server sets it at start-up: the bare loops and the layer alike then read with the
    // memory the previous read freed, instead of a state that depends on what ran before.
    if (!KeepFreedHeapForReuse()) std::printf("the C library keeps its own heap limits\n");
    QCoreApplication app(argc, argv);
    // Unless told otherwise, every row runs 5 times, the repetitions of all rows in random order:
    // this machine's speed may change for seconds at a time, and a change that fell on one row
    // alone would move its ratio.
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](std::string_view option) {
        return std::any_of(args.begin(), args.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(option); });
    };
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    {
        TSqlConnection sqlite(QStringLiteral("Data Source=") + SqliteFile());
        Fill(sqlite, QStringLiteral("DATETIME"));
    }
    benchmark::RegisterBenchmark("SqliteBare", SqliteBare);
    benchmark::RegisterBenchmark("SqliteLayer", SqliteLayer);
    benchmark::RegisterBenchmark("SqliteADODataSet", SqliteADODataSet)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SqlitePacket", SqlitePacket)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SqliteClientDataSet", SqliteClientDataSet)->Unit(benchmark::kMillisecond);
    const bool pg = !PgConnInfo().isEmpty();
    if (pg) {
        TSqlConnection c(QStringLiteral("Provider=PostgreSQL;") + PgConnInfo());
        Fill(c, QStringLiteral("TIMESTAMP"));
        c.Execute(QStringLiteral("ANALYZE bench_read"));
        benchmark::RegisterBenchmark("PgBare", PgBare);
        benchmark::RegisterBenchmark("PgLayer", PgLayer);
        benchmark::RegisterBenchmark("PgADODataSet", PgADODataSet)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PgPacket", PgPacket)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PgClientDataSet", PgClientDataSet)->Unit(benchmark::kMillisecond);
    } else {
        std::printf("VORNA_PG_CONNINFO is not set: the PostgreSQL pair is left out\n");
    }
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&](const std::string& name) { return reporter.Counter(name, "items_per_second"); };
    const auto seconds = [&](const std::string& name) { return reporter.Seconds(name); };
    std::printf("\nReading %d rows: time through the layer / time through the bare API, same run, by the\n"
                "process's CPU time (ratio) and by wall time (wall; on PostgreSQL it counts the server's work)\n",
                Rows);
    for (const char* engine : {"Sqlite", "Pg"}) {
        const std::string bare = std::string(engine) + "Bare";
        for (const char* reader : {"Layer", "ADODataSet", "Packet", "ClientDataSet"}) {
            const std::string layer = std::string(engine) + reader;
            if (rate(layer) > 0 && rate(bare) > 0)
                std::printf("%-20s %12.0f rows/s   %-12s %12.0f rows/s   ratio %.2f   wall %.2f\n",
                            layer.c_str(), rate(layer), bare.c_str(), rate(bare), rate(bare) / rate(layer),
                            seconds(bare) > 0 ? seconds(layer) / seconds(bare) : 0.0);
        }
    }
    if (pg) TSqlConnection(PgConnection()).Execute(QStringLiteral("DROP TABLE bench_read"));
    benchmark::Shutdown();
    return 0;
}
