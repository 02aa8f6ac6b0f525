// An import of 10000 goods into the goods' browser window: the rows of a source dataset whose keys
// the window has not got become new rows through the window's import run (the key search, the
// row copy of ApplyFieldsValues, the row's own defaults and checks, posting), beside the same rows
// appended to a client dataset directly in the same run; printed at the end as a ratio. Both
// sides start from the same marshalled rows, made once before the runs.

#include "formrun/frmMDBrowser.h"

#include "WindowRowsBench.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <sqldb/ADORecordset.h>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int Rows = 10000;

const QByteArray& Packet() {
    static const QByteArray packet = MarshalledGoodsRows(Rows);
    return packet;
}

// The goods' fields without rows.
const QByteArray& Empty() {
    static const QByteArray packet = [] {
        auto recordset = TADORecordset::Unmarshal(Packet());
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.SetRecordset(recordset);
        while (!rows.IsEmpty())
            rows.Delete();
        rows.UpdateBatch();
        return rows.Recordset()->Marshal(false);
    }();
    return packet;
}

TMDTableNode& Goods() {
    static const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    return *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
}

void ImportIntoTheWindow(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        state.PauseTiming();
        TfrmMDBrowser form;
        form.SetupNodeForm(Goods(), *Goods().Params(), TMDNodeFormSetup{});
        form.cdsMDBrowser().SetAppServerMode(false);
        form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(Empty()));
        TQzADOClientDataSet source;
        source.SetAppServerMode(false);
        source.SetRecordset(TADORecordset::Unmarshal(Packet()));
        state.ResumeTiming();
        if (form.Import().ImportSourceRows(form.cdsMDBrowser(), source, QStringLiteral("Поставщик")) != Rows)
            state.SkipWithError("not every row was imported");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void AppendToTheDataSetDirectly(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        state.PauseTiming();
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.SetRecordset(TADORecordset::Unmarshal(Empty()));
        TQzADOClientDataSet source;
        source.SetAppServerMode(false);
        source.SetRecordset(TADORecordset::Unmarshal(Packet()));
        state.ResumeTiming();
        for (source.First(); !source.Eof(); source.Next()) {
            rows.Append();
            for (int i = 0; i < source.FieldCount(); ++i)
                rows.Fields(i)->SetValue(source.Fields(i)->Value());
            rows.Post();
        }
        if (rows.RecordCount() != Rows) state.SkipWithError("not every row was added");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

BENCHMARK(ImportIntoTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AppendToTheDataSetDirectly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        const double window = reporter.Seconds("ImportIntoTheWindow/iterations:5") * 1000.0;
        const double direct = reporter.Seconds("AppendToTheDataSetDirectly/iterations:5") * 1000.0;
        std::printf(
            "\nAn import of %d goods into the browser window against the client dataset directly, same run\n",
            Rows);
        if (window > 0 && direct > 0)
            std::printf("%-34s %10.1f ms %10.1f ms   ratio %.2f\n", "import vs direct appends", window,
                        direct, window / direct);
    });
}
