// The orders journal's window over 100000 rows: the rows of its provider given to the window's
// dataset, which then prepares its grid (the view's columns, captions, formats, totals on) and is
// painted once, beside the same rows given to a client dataset alone in the same run; printed at
// the end as a ratio. The rows come as the provider's marshalled recordset, made once before the
// runs, so that both sides start from the same bytes and the server's share (the same for both)
// stays out.

#include "formrun/frmMDViewPreview.h"

#include "common/OffscreenBenchMain.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <sqldb/ADORecordset.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int Rows = 100000;

// The journal's rows as its provider sends them: the marshalled recordset of a reply.
const QByteArray& Packet() {
    static const QByteArray packet = [] {
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        rows.FieldDefs().Add(QStringLiteral("ORDER_DATE"), TFieldType::ftDate);
        rows.FieldDefs().Add(QStringLiteral("CUSTOMER"), TFieldType::ftString, 60);
        rows.FieldDefs().Add(QStringLiteral("GOODS"), TFieldType::ftString, 60);
        rows.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
        rows.FieldDefs().Add(QStringLiteral("TOTAL"), TFieldType::ftFloat);
        rows.CreateDataSet();
        const double firstDay = EncodeDate(2024, 1, 1);
        for (int i = 1; i <= Rows; ++i)
            rows.AppendRecord({Variant(i), Variant::FromDate(firstDay + i % 365),
                               Variant(QStringLiteral("Покупатель %1").arg(i % 997)),
                               Variant(QStringLiteral("Товар %1").arg(i % 113)), Variant(i % 50 + 1),
                               Variant(double(i % 10000) / 4.0)});
        return rows.Recordset()->Marshal(false);
    }();
    return packet;
}

TMDViewNode& Journal() {
    static const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    return *static_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersJournalNode));
}

void ViewWindow(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        TfrmMDViewPreview form;
        TMDNodeFormSetup setup;
        setup.Caption = Journal().GetText();
        form.SetupNodeForm(Journal(), *Journal().Params(), setup);
        form.resize(1000, 700);
        form.DataSet().SetAppServerMode(false);
        form.DataSet().SetRecordset(TADORecordset::Unmarshal(Packet()));
        form.actSummary()->trigger();
        form.Grid()->grab();
        if (form.DataSet().RecordCount() != Rows || !form.Prepared())
            state.SkipWithError("the rows did not arrive");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void ClientDataSetAlone(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.SetRecordset(TADORecordset::Unmarshal(Packet()));
        if (rows.RecordCount() != Rows) state.SkipWithError("the rows did not arrive");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

BENCHMARK(ViewWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSetAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        const double window = reporter.Seconds("ViewWindow/iterations:5") * 1000.0;
        const double alone = reporter.Seconds("ClientDataSetAlone/iterations:5") * 1000.0;
        std::printf("\nThe orders journal's window over %d rows against a client dataset alone, same run\n",
                    Rows);
        if (window > 0 && alone > 0)
            std::printf("%-34s %10.1f ms %10.1f ms   ratio %.2f\n", "rows into the grid vs dataset", window,
                        alone, window / alone);
    });
}
