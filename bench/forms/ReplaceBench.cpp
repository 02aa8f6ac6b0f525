// Find and replace in the goods' browser window over 10000 rows: every row's price raised by a
// formula through the window's replace run (condition evaluation, the value list, the formula
// scripter, the row's own checks and posting), beside the same change applied to the same rows
// of a client dataset directly (edit, value, post) in the same run; printed at the end as a
// ratio. Both sides start from the same marshalled rows, made once before the runs.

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

TMDTableNode& Goods() {
    static const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    return *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
}

void ReplaceInTheWindow(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        state.PauseTiming();
        TfrmMDBrowser form;
        form.SetupNodeForm(Goods(), *Goods().Params(), TMDNodeFormSetup{});
        form.cdsMDBrowser().SetAppServerMode(false);
        form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(Packet()));
        form.Import().ReplaceValues().Formulas = {QStringLiteral("PRICE=PRICE*1.1")};
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        state.ResumeTiming();
        form.Import().ReplaceItemValues(*form.Items().GetItem(0), afmFromBuffer, QStringLiteral("Замена..."),
                               QString(), false);
        if (form.cdsMDBrowser().GetChangeCount() != Rows) state.SkipWithError("not every row changed");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void ApplyToTheDataSetDirectly(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        state.PauseTiming();
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.SetRecordset(TADORecordset::Unmarshal(Packet()));
        TField* price = rows.FieldByName(QStringLiteral("PRICE"));
        state.ResumeTiming();
        for (rows.First(); !rows.Eof(); rows.Next()) {
            rows.Edit();
            price->SetAsFloat(price->AsFloat() * 1.1);
            rows.Post();
        }
        if (rows.GetChangeCount() != Rows) state.SkipWithError("not every row changed");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

BENCHMARK(ReplaceInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ApplyToTheDataSetDirectly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        const double window = reporter.Seconds("ReplaceInTheWindow/iterations:5") * 1000.0;
        const double direct = reporter.Seconds("ApplyToTheDataSetDirectly/iterations:5") * 1000.0;
        std::printf(
            "\nA replace over %d goods in the browser window against the client dataset directly, same run\n",
            Rows);
        if (window > 0 && direct > 0)
            std::printf("%-34s %10.1f ms %10.1f ms   ratio %.2f\n", "replace vs direct edits", window, direct,
                        window / direct);
    });
}
