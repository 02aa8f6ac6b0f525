// The goods' browser window over 100000 rows: the rows of its provider given to the window's
// master, which then builds its grid's columns from the node, sets its rights and field settings,
// lays out the record form of the current row, and is painted once, beside the same rows given
// to a client dataset alone in the same run (WindowRowsBench.h); printed at the end as a ratio.

#include "formrun/frmMDBrowser.h"

#include "WindowRowsBench.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzDBGrid.h>

#include <QApplication>

namespace {

// The goods as their provider sends them; the photo is empty, as for most goods.
const std::vector<TWindowBenchField> GoodsFields = {
    {"ID", TFieldType::ftInteger},      {"CATEGORY", TFieldType::ftInteger},
    {"NAME", TFieldType::ftString, 80}, {"UNIT", TFieldType::ftString, 10},
    {"PRICE", TFieldType::ftFloat},     {"QTY", TFieldType::ftInteger},
    {"W", TFieldType::ftInteger},       {"PHOTO", TFieldType::ftBlob}};

std::vector<Variant> GoodsRecord(int i) {
    return {Variant(i),
            Variant(i % 9 + 1),
            Variant(QStringLiteral("Товар %1").arg(i)),
            Variant(QStringLiteral("шт")),
            Variant(double(i % 10000) / 4.0),
            Variant(i % 500),
            Variant(2),
            Variant::Null()};
}

const QByteArray& Packet() {
    static const QByteArray packet = MarshalledRows(GoodsFields, GoodsRecord);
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
        const int rows = form.cdsMDBrowser().RecordCount();
        const int columns = form.dgrMDBrowser()->ColumnCount();
        if (rows != WindowBenchRows || columns == 0) {
            // The benchmark library keeps the pointer, not the text.
            static std::string why;
            why = QStringLiteral("%1 rows and %2 grid columns arrived").arg(rows).arg(columns).toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        form.hide();
    }
    state.SetItemsProcessed(state.iterations() * WindowBenchRows);
}

void ClientDataSetAlone(benchmark::State& state) {
    RowsIntoDataSetAlone(state, Packet());
}

BENCHMARK(BrowserWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSetAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        PrintWindowRatio(reporter, "BrowserWindow/iterations:5", "ClientDataSetAlone/iterations:5",
                         "The goods' browser window", "rows into the window vs dataset");
    });
}
