// Reading 10000, 100000 and 1000000 rows of four columns (integer, text, decimal, date-time)
// through the SQL layer, as values of the platform, and into the datasets built on it (an ADO
// dataset walked record by record, the data packet a provider makes of it, a client dataset fed by
// that provider and walked, once reopened as one dataset and once a new client dataset per read as
// opening a form makes it, also after a quiet spell), against the same query through the bare
// sqlite3 and libpq APIs, all in the same run and in the same process settings: the C library's
// own heap settings unless --heap=keep (common/HeapChoice.h). Every run
// reads the rows once before its timed loop, so that the database's pages are in its
// connection's cache for the bare loop and the layer alike. The PostgreSQL runs happen when
// VORNA_PG_CONNINFO names a cluster (scripts/bench.sh starts one). --rows=N reads N rows only.

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <dataset/Provider.h>
#include <dataset/ProviderAppServer.h>
#include <sqldb/ADODataSet.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>
#include <variant/HeapKeeping.h>
#include <variant/LargeBlocks.h>

#include "common/FaultCount.h"
#include "common/HeapChoice.h"
#include "common/Interleaved.h"
#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::vector<int>& Sizes() {
    static std::vector<int> sizes{10000, 100000, 1000000};
    return sizes;
}
int MostRows() {
    return *std::max_element(Sizes().begin(), Sizes().end());
}

// The first `rows` rows.
std::string Query(std::int64_t rows) {
    return "SELECT id, name, amount, stamp FROM bench_read ORDER BY id LIMIT " + std::to_string(rows);
}
QString QueryText(std::int64_t rows) {
    return QString::fromStdString(Query(rows));
}

// The rows read once through the connection, untimed: its cache then holds the table's pages.
void WarmUp(TSqlConnection& c, std::int64_t rows) {
    TSqlStatement st(c, QueryText(rows));
    for (st.Open(); st.Next();)
        benchmark::DoNotOptimize(st.Value(0));
    st.Close();
}

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

QString SqliteFile() {
    return Folder().filePath(QStringLiteral("bench.db"));
}
QString PgConnInfo() {
    return qEnvironmentVariable("VORNA_PG_CONNINFO");
}

void Fill(TSqlConnection& c, const QString& stampType) {
    c.Execute(
        QStringLiteral("DROP TABLE IF EXISTS bench_read; CREATE TABLE bench_read (id INTEGER PRIMARY KEY, "
                       "name VARCHAR(40), amount NUMERIC(12,2), stamp %1)")
            .arg(stampType));
    TSqlTransaction transaction(c);
    TSqlStatement insert(c, QStringLiteral("INSERT INTO bench_read VALUES (?, ?, ?, ?)"));
    for (int i = 1, rows = MostRows(); i <= rows; ++i) {
        insert.SetParams({i, QStringLiteral("Контрагент %1").arg(i),
                          Variant::FromCurrencyScaled(qint64(i) * 1234),
                          Variant::FromDate(45000.0 + i / 1440.0)});
        insert.Execute();
    }
    transaction.Commit();
}

// The same rows made by the server itself: a million inserts one by one would take minutes.
void FillOnServer(TSqlConnection& c) {
    c.Execute(
        QStringLiteral("DROP TABLE IF EXISTS bench_read; CREATE TABLE bench_read (id INTEGER PRIMARY KEY, "
                       "name VARCHAR(40), amount NUMERIC(12,2), stamp TIMESTAMP)"));
    c.Execute(
        QStringLiteral("INSERT INTO bench_read SELECT i, 'Контрагент ' || i, i * 12.34, "
                       "TIMESTAMP '2023-03-15' + i * INTERVAL '1 minute' FROM generate_series(1, %1) AS i")
            .arg(MostRows()));
    c.Execute(QStringLiteral("ANALYZE bench_read"));
}

// Every value of every row through the layer, as Variants.
void ReadThroughLayer(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    const auto wanted = state.range(0);
    WarmUp(c, wanted);
    TSqlStatement st(c, QueryText(wanted));
    const FaultCount faults(state);
    for (auto _ : state) {
        st.Open();
        std::int64_t rows = 0;
        while (st.Next()) {
            for (int i = 0; i < 4; ++i)
                benchmark::DoNotOptimize(st.Value(i));
            ++rows;
        }
        if (rows != wanted) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * wanted);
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
    const auto wanted = state.range(0);
    WarmUp(c, wanted);
    ds.SetCommandText(QueryText(wanted));
    const FaultCount faults(state);
    for (auto _ : state) {
        ds.Open();
        const int rows = Walk(ds);
        ds.Close();
        if (rows != wanted) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * wanted);
}

// The data packet a provider makes of the ADO dataset's rows, as it travels to a client.
void ReadIntoPacket(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    TADOQuery ds;
    ds.SetConnection(&c);
    const auto wanted = state.range(0);
    WarmUp(c, wanted);
    ds.SetCommandText(QueryText(wanted));
    TDataSetProvider provider;
    provider.SetDataSet(&ds);
    const FaultCount faults(state);
    for (auto _ : state) {
        int rows = 0;
        Variant params, owner;
        benchmark::DoNotOptimize(provider.GetRecords(-1, rows, 0, QString(), params, owner));
        if (rows != wanted) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * wanted);
}

// The rows into a client dataset through a provider, which is then walked: one client dataset
// opened and closed again and again, or (`newPerRead`) a new one per read, as a form opened
// afresh makes it; `afterQuiet`: each read after a quiet spell, once the console's heap policy
// has given back what it gives back then (HeapChoice.h).
void ReadIntoClientDataSet(benchmark::State& state, const QString& connectionString, bool newPerRead,
                           bool afterQuiet = false) {
    TSqlConnection c(connectionString);
    TADOQuery ds;
    ds.SetConnection(&c);
    const auto wanted = state.range(0);
    WarmUp(c, wanted);
    ds.SetCommandText(QueryText(wanted));
    TDataSetProvider provider;
    provider.SetProviderName(QStringLiteral("pvdRead"));
    provider.SetDataSet(&ds);
    auto server = std::make_shared<TProviderAppServer>();
    server->RegisterProvider(&provider);
    const auto read = [&](TClientDataSet& client) {
        client.Open();
        const int rows = Walk(client);
        client.Close();
        if (rows != wanted) state.SkipWithError("wrong row count");
    };
    const auto made = [&] {
        auto client = std::make_unique<TClientDataSet>();
        client->SetAppServer(server);
        client->SetProviderName(QStringLiteral("pvdRead"));
        return client;
    };
    const FaultCount faults(state);
    if (newPerRead) {
        for (auto _ : state) {
            if (afterQuiet) {
                state.PauseTiming();
                std::this_thread::sleep_for(std::chrono::duration<double>(HeapChoice::Chosen().quietSeconds));
                HandFreedHeapBack();
                state.ResumeTiming();
            }
            read(*made());
        }
    } else {
        const auto client = made();
        for (auto _ : state)
            read(*client);
    }
    server->UnRegisterProvider(&provider);
    state.SetItemsProcessed(state.iterations() * wanted);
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
    ReadIntoClientDataSet(state, SqliteConnection(), false);
}
void SqliteNewClientDataSet(benchmark::State& state) {
    ReadIntoClientDataSet(state, SqliteConnection(), true);
}
void SqliteNewClientDataSetAfterQuiet(benchmark::State& state) {
    ReadIntoClientDataSet(state, SqliteConnection(), true, true);
}

void SqliteBare(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(SqliteFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const auto wanted = state.range(0);
    sqlite3_prepare_v2(db, Query(wanted).c_str(), -1, &st, nullptr);
    // Once untimed, as every run reads its rows (WarmUp).
    while (sqlite3_step(st) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
    sqlite3_reset(st);
    const FaultCount faults(state);
    for (auto _ : state) {
        std::int64_t rows = 0;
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
        if (rows != wanted) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * wanted);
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
    ReadIntoClientDataSet(state, PgConnection(), false);
}
void PgNewClientDataSet(benchmark::State& state) {
    ReadIntoClientDataSet(state, PgConnection(), true);
}

void PgBare(benchmark::State& state) {
    const auto wanted = state.range(0);
    const std::string query = Query(wanted);
    PGconn* conn = PQconnectdb(PgConnInfo().toUtf8().constData());
    PQclear(PQexec(conn, query.c_str())); // once untimed, as every run reads its rows (WarmUp)
    const FaultCount faults(state);
    for (auto _ : state) {
        PGresult* r = PQexec(conn, query.c_str());
        const int rows = PQntuples(r);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 4; ++col) {
                benchmark::DoNotOptimize(PQgetisnull(r, row, col));
                benchmark::DoNotOptimize(PQgetvalue(r, row, col));
                benchmark::DoNotOptimize(PQgetlength(r, row, col));
            }
        PQclear(r);
        if (rows != wanted) state.SkipWithError("wrong row count");
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * wanted);
}

// The memory in use, in bytes: what the C library has handed out, from its heaps and as mapped
// blocks, and the large blocks the platform takes from the system itself.
std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + LargeBlockBytesInUse();
}

// What a client dataset of `rows` rows read from SQLite holds, per row, against the row's raw
// values: the integer, the number and the date as 8 bytes each, the text as its UTF-8 bytes. The
// dataset is loaded from the packet its provider made, which is held before and after alike.
void PrintClientDataSetMemory(int rows) {
    TSqlConnection c(SqliteConnection());
    TADOQuery ds;
    ds.SetConnection(&c);
    ds.SetCommandText(QueryText(rows));
    TDataSetProvider provider;
    provider.SetDataSet(&ds);
    int count = 0;
    Variant params, owner;
    const Variant packet = provider.GetRecords(-1, count, 0, QString(), params, owner);
    ds.Close();
    std::size_t raw = 0;
    TSqlStatement st(c, QueryText(rows));
    for (st.Open(); st.Next();)
        raw += 24 + std::size_t(st.Value(1).ToString().toUtf8().size());
    st.Close();
    const std::size_t before = HeapInUse();
    {
        TClientDataSet client;
        client.SetData(packet);
        const std::size_t held = HeapInUse() - before;
        std::printf(
            "client dataset of %d rows: %.1f bytes a row, raw values %.1f bytes a row, %.2f times them\n",
            client.RecordCount(), double(held) / rows, double(raw) / rows,
            raw > 0 ? double(held) / double(raw) : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        if (a.starts_with("--rows="))
            Sizes() = {std::max(1, std::atoi(argv[i] + 7))};
        else
            args.push_back(argv[i]);
    }
    HeapChoice::Apply(args);
    InitializeInterleaved(args);
    const auto add = [](const char* name, void (*run)(benchmark::State&)) {
        auto* b = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond);
        for (int rows : Sizes())
            b->Arg(rows);
    };
    // A few reads, each after its quiet spell, at the sizes of a form's read.
    const auto addAfterQuiet = [](const char* name, void (*run)(benchmark::State&)) {
        auto* b = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->Iterations(2);
        for (int rows : Sizes())
            if (rows >= 100000) b->Arg(rows);
    };
    {
        TSqlConnection sqlite(QStringLiteral("Data Source=") + SqliteFile());
        Fill(sqlite, QStringLiteral("DATETIME"));
    }
    add("SqliteBare", SqliteBare);
    add("SqliteLayer", SqliteLayer);
    add("SqliteADODataSet", SqliteADODataSet);
    add("SqlitePacket", SqlitePacket);
    add("SqliteClientDataSet", SqliteClientDataSet);
    add("SqliteNewClientDataSet", SqliteNewClientDataSet);
    if (HeapChoice::Chosen().quietSeconds >= 0)
        addAfterQuiet("SqliteNewClientDataSetAfterQuiet", SqliteNewClientDataSetAfterQuiet);
    const bool pg = !PgConnInfo().isEmpty();
    if (pg) {
        TSqlConnection c(QStringLiteral("Provider=PostgreSQL;") + PgConnInfo());
        FillOnServer(c);
        add("PgBare", PgBare);
        add("PgLayer", PgLayer);
        add("PgADODataSet", PgADODataSet);
        add("PgPacket", PgPacket);
        add("PgClientDataSet", PgClientDataSet);
        add("PgNewClientDataSet", PgNewClientDataSet);
    } else {
        std::printf("VORNA_PG_CONNINFO is not set: the PostgreSQL pair is left out\n");
    }
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nheap: %s\n", HeapChoice::Chosen().keep ? "freed memory kept (--heap=keep)"
                                                          : "the C library's own settings");
    std::printf(
        "Time through the layer / time through the bare API, same run, the median of the ratios of\n"
        "repetitions paired in run order, by the process's CPU time (ratio) and by wall time (wall;\n"
        "on PostgreSQL it counts the server's work); growth: time at the most rows / time at 1/10 of them\n"
        "(goal for a new client dataset per read: at most 1.5 at 100000 rows, 2 at 1000000, growth 12)\n");
    for (const char* engine : {"Sqlite", "Pg"}) {
        for (const char* reader : {"Layer", "ADODataSet", "Packet", "ClientDataSet", "NewClientDataSet",
                                   "NewClientDataSetAfterQuiet"}) {
            for (int rows : Sizes()) {
                const std::string size = "/" + std::to_string(rows);
                const std::string bare = std::string(engine) + "Bare" + size;
                std::string layer = std::string(engine) + reader + size;
                // The reads after a quiet spell are a fixed few, which their name says.
                if (!reporter.Has(layer)) layer += "/iterations:2";
                if (!reporter.Has(layer) || !reporter.Has(bare)) continue;
                std::printf("%-28s %12.0f rows/s   ratio %5.2f   wall %5.2f", layer.c_str(),
                            reporter.Counter(layer, "items_per_second"), reporter.PairRatio(layer, bare),
                            reporter.PairRatio(layer, bare, true));
                const std::string tenth = std::string(engine) + reader + "/" + std::to_string(rows / 10);
                if (reporter.Has(tenth) && reporter.Seconds(tenth) > 0)
                    std::printf("   growth x%.1f", reporter.Seconds(layer) / reporter.Seconds(tenth));
                std::printf("\n");
            }
        }
    }
    std::printf("\nMemory of a client dataset (goal: at most 2.5 times its raw values)\n");
    for (int rows : Sizes())
        PrintClientDataSetMemory(rows);
    if (pg) TSqlConnection(PgConnection()).Execute(QStringLiteral("DROP TABLE bench_read"));
    benchmark::Shutdown();
    return 0;
}
