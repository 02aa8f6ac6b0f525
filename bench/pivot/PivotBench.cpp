// Aggregating 100000 and 1000000 records in the pivot engine (two row fields, one column field,
// two data fields, subtotals and grand totals on both axes), and feeding them, printed at the end
// as records per second and as a ratio against a plain std::unordered_map group-by of the same
// records over the same three keys, measured in the same run.

#include "pivot/PivotCube.h"

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct Record {
    int Region;  // 100 regions
    int Product; // 50 products
    int Month;   // 12 months
    double Amount;
    int Qty;
};

const std::vector<Record>& Records(int count) {
    static std::unordered_map<int, std::vector<Record>> cache;
    std::vector<Record>& records = cache[count];
    if (records.empty()) {
        std::mt19937 random(11);
        records.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            records.push_back({int(random() % 100), int(random() % 50), int(random() % 12),
                               double(random() % 100000) / 100, int(random() % 20)});
    }
    return records;
}

void Fields(TPivotCube& cube) {
    cube.AddField(QStringLiteral("REGION"), QStringLiteral("Регион"), TPivotOrientation::Row)
        ->SetGroupFooterType(TPivotFooterType::Sum);
    cube.AddField(QStringLiteral("PRODUCT"), QStringLiteral("Товар"), TPivotOrientation::Row)
        ->SetGroupFooterType(TPivotFooterType::Sum);
    cube.AddField(QStringLiteral("MONTH"), QStringLiteral("Месяц"), TPivotOrientation::Column)
        ->SetGroupFooterType(TPivotFooterType::Sum);
    cube.AddField(QStringLiteral("AMOUNT"), QStringLiteral("Сумма"), TPivotOrientation::Data);
    cube.AddField(QStringLiteral("QTY"), QStringLiteral("Количество"), TPivotOrientation::Data)
        ->SetAggregateFunc(TPivotAggregate::Avg);
}

void Feed(TPivotCube& cube, const std::vector<Record>& records) {
    std::vector<Variant> row(5);
    for (const Record& r : records) {
        row[0] = Variant(r.Region);
        row[1] = Variant(r.Product);
        row[2] = Variant(r.Month);
        row[3] = Variant(r.Amount);
        row[4] = Variant(r.Qty);
        cube.AddRow(row);
    }
}

void Done(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: sums and counts per (region, product, month) in one hash map.
void GroupBy(benchmark::State& state) {
    const auto& records = Records(int(state.range(0)));
    for (auto _ : state) {
        struct Sums {
            double Amount = 0;
            long long Qty = 0;
            long long Count = 0;
        };
        std::unordered_map<std::uint64_t, Sums> groups;
        for (const Record& r : records) {
            Sums& s = groups[(std::uint64_t(r.Region) << 32) | (std::uint64_t(r.Product) << 8) |
                             std::uint64_t(r.Month)];
            s.Amount += r.Amount;
            s.Qty += r.Qty;
            ++s.Count;
        }
        benchmark::DoNotOptimize(groups.size());
    }
    Done(state);
}

// Aggregation of the records already fed: every cell, subtotal and grand total.
void Aggregate(benchmark::State& state) {
    TPivotCube cube;
    Fields(cube);
    Feed(cube, Records(int(state.range(0))));
    for (auto _ : state) {
        cube.Refresh();
        benchmark::DoNotOptimize(cube.RowCount());
    }
    Done(state);
}

// Feeding the records (what a refetch costs before aggregation).
void FeedRows(benchmark::State& state) {
    TPivotCube cube;
    Fields(cube);
    const auto& records = Records(int(state.range(0)));
    for (auto _ : state) {
        cube.ClearData();
        Feed(cube, records);
        benchmark::DoNotOptimize(cube.RecordCount());
    }
    Done(state);
}

} // namespace

BENCHMARK(GroupBy)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Aggregate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(FeedRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRecords per second and the ratio to the std::unordered_map group-by of the same records,\n"
                "same run (a ratio of 0.5 means half the baseline's speed)\n");
    std::printf("%-26s %14s %12s\n", "operation", "records/s", "/ group-by");
    for (const char* size : {"100000", "1000000"}) {
        const double base = reporter.Counter(std::string("GroupBy/") + size, "items_per_second");
        for (const char* op : {"GroupBy", "Aggregate", "FeedRows"}) {
            const std::string name = std::string(op) + "/" + size;
            const double value = reporter.Counter(name, "items_per_second");
            if (value > 0)
                std::printf("%-26s %14.0f %12.3f\n", name.c_str(), value, base > 0 ? value / base : 0.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
