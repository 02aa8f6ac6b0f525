// Reading 100000 rows of four columns (integer, text, decimal, date-time) through the SQL layer,
// as values of the platform, against the same query through the bare sqlite3 and libpq APIs,
// all in the same run. The PostgreSQL pair runs when VORNA_PG_CONNINFO names a cluster
// (scripts/bench.sh starts one).

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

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
    c.BeginTrans();
    TSqlStatement insert(c, QStringLiteral("INSERT INTO bench_read VALUES (?, ?, ?, ?)"));
    for (int i = 1; i <= Rows; ++i) {
        insert.SetParams({i, QStringLiteral("Контрагент %1").arg(i), Variant::FromCurrencyScaled(qint64(i) * 1234),
                          Variant::FromDate(45000.0 + i / 1440.0)});
        insert.Execute();
    }
    c.CommitTrans();
}

// Every value of every row through the layer, as Variants.
void ReadThroughLayer(benchmark::State& state, const QString& connectionString) {
    TSqlConnection c(connectionString);
    TSqlStatement st(c, QString::fromLatin1(Query));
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

void SqliteLayer(benchmark::State& state) { ReadThroughLayer(state, QStringLiteral("Data Source=") + SqliteFile()); }

void SqliteBare(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(SqliteFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, Query, -1, &st, nullptr);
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
    ReadThroughLayer(state, QStringLiteral("Provider=PostgreSQL;") + PgConnInfo());
}

void PgBare(benchmark::State& state) {
    PGconn* conn = PQconnectdb(PgConnInfo().toUtf8().constData());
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        TSqlConnection sqlite(QStringLiteral("Data Source=") + SqliteFile());
        Fill(sqlite, QStringLiteral("DATETIME"));
    }
    benchmark::RegisterBenchmark("SqliteBare", SqliteBare);
    benchmark::RegisterBenchmark("SqliteLayer", SqliteLayer);
    const bool pg = !PgConnInfo().isEmpty();
    if (pg) {
        TSqlConnection c(QStringLiteral("Provider=PostgreSQL;") + PgConnInfo());
        Fill(c, QStringLiteral("TIMESTAMP"));
        c.Execute(QStringLiteral("ANALYZE bench_read"));
        benchmark::RegisterBenchmark("PgBare", PgBare);
        benchmark::RegisterBenchmark("PgLayer", PgLayer);
    } else {
        std::printf("VORNA_PG_CONNINFO is not set: the PostgreSQL pair is left out\n");
    }
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&](const char* name) { return reporter.Counter(name, "items_per_second"); };
    std::printf("\nReading %d rows: time through the layer / time through the bare API, same run\n", Rows);
    for (const auto& [layer, bare] : {std::pair{"SqliteLayer", "SqliteBare"}, std::pair{"PgLayer", "PgBare"}}) {
        if (rate(layer) > 0 && rate(bare) > 0)
            std::printf("%-12s %12.0f rows/s   %-12s %12.0f rows/s   ratio %.2f\n", layer, rate(layer), bare,
                        rate(bare), rate(bare) / rate(layer));
    }
    if (pg) TSqlConnection(QStringLiteral("Provider=PostgreSQL;") + PgConnInfo()).Execute(QStringLiteral("DROP TABLE bench_read"));
    benchmark::Shutdown();
    return 0;
}
