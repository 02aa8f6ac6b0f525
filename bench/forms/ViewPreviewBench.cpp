// The orders journal's window over 100000 rows: the rows of its provider given to the window's
// dataset, which then prepares its grid (the view's columns, captions, formats, totals on) and is
// painted once, beside the same rows given to a client dataset alone in the same run
// (WindowRowsBench.h); printed at the end as a ratio.

#include "formrun/frmMDViewPreview.h"

#include "WindowRowsBench.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzDBGrid.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QApplication>

namespace {

// The journal's rows as its provider sends them.
const std::vector<TWindowBenchField> JournalFields = {
    {"ID", TFieldType::ftInteger},          {"ORDER_DATE", TFieldType::ftDate},
    {"CUSTOMER", TFieldType::ftString, 60}, {"GOODS", TFieldType::ftString, 60},
    {"QTY", TFieldType::ftInteger},         {"TOTAL", TFieldType::ftFloat}};

std::vector<Variant> JournalRecord(int i) {
    static const double firstDay = EncodeDate(2024, 1, 1);
    return {Variant(i),
            Variant::FromDate(firstDay + i % 365),
            Variant(QStringLiteral("Покупатель %1").arg(i % 997)),
            Variant(QStringLiteral("Товар %1").arg(i % 113)),
            Variant(i % 50 + 1),
            Variant(double(i % 10000) / 4.0)};
}

const QByteArray& Packet() {
    static const QByteArray packet = MarshalledRows(JournalFields, JournalRecord);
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
        if (form.DataSet().RecordCount() != WindowBenchRows || !form.Prepared())
            state.SkipWithError("the rows did not arrive");
    }
    state.SetItemsProcessed(state.iterations() * WindowBenchRows);
}

void ClientDataSetAlone(benchmark::State& state) {
    RowsIntoDataSetAlone(state, Packet());
}

BENCHMARK(ViewWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSetAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        PrintWindowRatio(reporter, "ViewWindow/iterations:5", "ClientDataSetAlone/iterations:5",
                         "The orders journal's window", "rows into the grid vs dataset");
    });
}
