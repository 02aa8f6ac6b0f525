// The tree of the tree browser over 100000 rows (ten children under each row, PARENTID naming
// the parent), beside the flat model of the same rows in the same run: each model bound to the
// dataset and every row's name read through it (the tree walked branch by branch), the tree
// after a row's parent changes, the first rows shown as a view opens (the tree also loaded
// smartly, reading only what it shows), and the tree browser's own reading of the rows
// (MDTreeController.h). Printed at the end as ratios against the flat model (a ratio of 2 means
// twice the flat model's time).

#include "formkit/MDTreeController.h"

#include "common/OffscreenBenchMain.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <widgets/DataColumn.h>
#include <widgets/DataSetModel.h>
#include <widgets/DataSetTreeModel.h>

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <type_traits>

namespace {

constexpr int Rows = 100000;

TClientDataSet& DataSet() {
    static TClientDataSet* ds = [] {
        auto meta = std::make_shared<TPacketMetadata>();
        meta->Fields = {{QStringLiteral("ID"), TFieldType::ftInteger},
                        {QStringLiteral("PARENTID"), TFieldType::ftInteger},
                        {QStringLiteral("NAME"), TFieldType::ftString, 40},
                        {QStringLiteral("SORTNO"), TFieldType::ftInteger}};
        TDataPacket packet;
        packet.Metadata = meta;
        packet.Data.Rows.reserve(Rows);
        for (int i = 1; i <= Rows; ++i) {
            TPacketRow row;
            row.RowId = std::uint32_t(i);
            const int parent = i / 10;
            row.Values = {Variant(i), parent > 0 ? Variant(parent) : Variant::Null(),
                          Variant(QStringLiteral("Категория %1").arg(i)), Variant(i % 10)};
            packet.Data.Rows.push_back(std::move(row));
        }
        auto* result = new TClientDataSet;
        result->SetDataPacket(packet);
        result->Open();
        return result;
    }();
    return *ds;
}

std::vector<TDataColumn> Columns() {
    std::vector<TDataColumn> columns(2);
    columns[0].FieldName = QStringLiteral("NAME");
    columns[1].FieldName = QStringLiteral("SORTNO");
    return columns;
}

// Every row's first column under `parent`, branch by branch; the rows read.
int ReadAll(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex()) {
    int read = 0;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        benchmark::DoNotOptimize(model.data(index));
        ++read;
        if (model.hasChildren(index)) read += ReadAll(model, index);
    }
    return read;
}

template <class Model> void Bind(benchmark::State& state) {
    TDataSource source(&DataSet());
    for (auto _ : state) {
        Model model;
        if constexpr (std::is_same_v<Model, TDataSetTreeModel>) model.SetKeyFieldName(QStringLiteral("ID"));
        model.SetColumns(Columns());
        model.SetDataSource(&source);
        if (ReadAll(model) != Rows) state.SkipWithError("not every row was read");
        state.PauseTiming();
        model.SetDataSource(nullptr);
        state.ResumeTiming();
    }
}

void FlatBind(benchmark::State& state) {
    Bind<TDataSetModel>(state);
}

void TreeBind(benchmark::State& state) {
    Bind<TDataSetTreeModel>(state);
}

void TreeSortedBind(benchmark::State& state) {
    TDataSource source(&DataSet());
    for (auto _ : state) {
        TDataSetTreeModel model;
        model.SetKeyFieldName(QStringLiteral("ID"));
        model.SetColumns(Columns());
        model.sort(1);
        model.SetDataSource(&source);
        if (ReadAll(model) != Rows) state.SkipWithError("not every row was read");
        state.PauseTiming();
        model.SetDataSource(nullptr);
        state.ResumeTiming();
    }
}

// What a view asks when it opens: the first rows (the roots, for the tree) with whether they have
// children. The smart tree reads only those; the rows are ordered by their parent already (the
// parent of row i is row i / 10), as smart loading needs.
template <class Model> void Show(benchmark::State& state, bool smart) {
    // The cursor on the first row, as a dataset opens.
    DataSet().First();
    TDataSource source(&DataSet());
    for (auto _ : state) {
        Model model;
        if constexpr (std::is_same_v<Model, TDataSetTreeModel>) {
            model.SetSmartLoad(smart);
            model.SetKeyFieldName(QStringLiteral("ID"));
        }
        model.SetColumns(Columns());
        model.SetDataSource(&source);
        const int shown = std::min(model.rowCount(), 50);
        for (int r = 0; r < shown; ++r) {
            const QModelIndex index = model.index(r, 0);
            benchmark::DoNotOptimize(model.data(index));
            benchmark::DoNotOptimize(model.hasChildren(index));
        }
        state.PauseTiming();
        model.SetDataSource(nullptr);
        state.ResumeTiming();
    }
}

void FlatShow(benchmark::State& state) {
    Show<TDataSetModel>(state, false);
}

void TreeShow(benchmark::State& state) {
    Show<TDataSetTreeModel>(state, false);
}

void SmartTreeShow(benchmark::State& state) {
    Show<TDataSetTreeModel>(state, true);
}

// A row moved under another parent: the tree follows the edit.
void TreeAfterMove(benchmark::State& state) {
    TClientDataSet& data = DataSet();
    TDataSource source(&data);
    TDataSetTreeModel model;
    model.SetKeyFieldName(QStringLiteral("ID"));
    model.SetColumns(Columns());
    model.SetDataSource(&source);
    int step = 0;
    for (auto _ : state) {
        data.Locate(QStringLiteral("ID"), Variant(Rows / 2));
        data.Edit();
        data.FieldByName(QStringLiteral("PARENTID"))->SetValue(Variant(1 + (++step % 2)));
        data.Post();
        benchmark::DoNotOptimize(model.rowCount());
    }
    model.SetDataSource(nullptr);
}

void ControllerRebuild(benchmark::State& state) {
    TMDTreeOptions options;
    options.SortField = QStringLiteral("SORTNO");
    TMDTreeController tree(DataSet(), options);
    for (auto _ : state) {
        tree.Rebuild();
        benchmark::DoNotOptimize(tree.RowCount());
    }
}

} // namespace

BENCHMARK(FlatBind)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeBind)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeSortedBind)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeAfterMove)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatShow)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeShow)->Unit(benchmark::kMillisecond);
BENCHMARK(SmartTreeShow)->Unit(benchmark::kMillisecond);
BENCHMARK(ControllerRebuild)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        std::printf("\nThe tree over %d rows against the flat model of the same rows bound in the same run\n"
                    "(time per operation; a ratio of 2 means twice the flat model's time)\n",
                    Rows);
        std::printf("%-38s %12s %10s\n", "operation", "ms", "ratio");
        const double flat = reporter.Seconds("FlatBind") * 1000.0;
        const struct {
            const char* caption;
            const char* run;
        } rows[] = {{"flat model: bound, every row read", "FlatBind"},
                    {"tree: bound, every row read", "TreeBind"},
                    {"the same, siblings sorted", "TreeSortedBind"},
                    {"tree after a row changed parent", "TreeAfterMove"},
                    {"flat model: bound, first rows shown", "FlatShow"},
                    {"tree: bound, top rows shown", "TreeShow"},
                    {"the same, loaded smartly", "SmartTreeShow"},
                    {"tree browser's rules read the rows", "ControllerRebuild"}};
        for (const auto& r : rows) {
            const double ms = reporter.Seconds(r.run) * 1000.0;
            if (ms > 0 && flat > 0) std::printf("%-38s %12.3f %10.2f\n", r.caption, ms, ms / flat);
        }
    });
}
