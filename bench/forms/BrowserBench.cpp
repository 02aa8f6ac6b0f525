// The goods' browser window over 100000 rows: the rows of its provider given to the window's
// master, which then builds its grid's columns from the node, sets its rights and field settings,
// lays out the record form of the current row, and is painted once, beside the same rows given
// to a client dataset alone in the same run; printed at the end as a ratio. The rows come as the
// provider's marshalled recordset, made once before the runs, so that both sides start from the
// same bytes and the server's share (the same for both) stays out.

#include "formrun/frmMDBrowser.h"

#include "common/OffscreenBenchMain.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <sqldb/ADORecordset.h>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int Rows = 100000;

// The goods as their provider sends them: the marshalled recordset of a reply.
const QByteArray& Packet() {
    static const QByteArray packet = [] {
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        rows.FieldDefs().Add(QStringLiteral("CATEGORY"), TFieldType::ftInteger);
        rows.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 80);
        rows.FieldDefs().Add(QStringLiteral("UNIT"), TFieldType::ftString, 10);
        rows.FieldDefs().Add(QStringLiteral("PRICE"), TFieldType::ftFloat);
        rows.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
        rows.FieldDefs().Add(QStringLiteral("W"), TFieldType::ftInteger);
        rows.CreateDataSet();
        for (int i = 1; i <= Rows; ++i)
            rows.AppendRecord({Variant(i), Variant(i % 9 + 1), Variant(QStringLiteral("Товар %1").arg(i)),
                               Variant(QStringLiteral("шт")), Variant(double(i % 10000) / 4.0),
                               Variant(i % 500), Variant(2)});
        return rows.Recordset()->Marshal(false);
    }();
    return packet;
}

TMDTableNode& Goods() {
    static const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    return *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
}

void BrowserWindow(benchmark::State& state) {
    Packet();
    for (auto _ : state) {
        TfrmMDBrowser form;
        TMDNodeFormSetup setup;
        setup.Caption = Goods().GetText();
        form.SetupNodeForm(Goods(), *Goods().Params(), setup);
        form.resize(1000, 700);
        form.cdsMDBrowser().SetAppServerMode(false);
        form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(Packet()));
        form.show();
        form.grab();
        if (form.cdsMDBrowser().RecordCount() != Rows || form.dgrMDBrowser()->ColumnCount() == 0)
            state.SkipWithError("the rows did not arrive");
        form.hide();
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

BENCHMARK(BrowserWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSetAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        const double window = reporter.Seconds("BrowserWindow/iterations:5") * 1000.0;
        const double alone = reporter.Seconds("ClientDataSetAlone/iterations:5") * 1000.0;
        std::printf("\nThe goods' browser window over %d rows against a client dataset alone, same run\n",
                    Rows);
        if (window > 0 && alone > 0)
            std::printf("%-34s %10.1f ms %10.1f ms   ratio %.2f\n", "rows into the window vs dataset", window,
                        alone, window / alone);
    });
}
