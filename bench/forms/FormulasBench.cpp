// Defaults and formulas of 10000 new order lines of the demo's "Заказы" (a text, a parameter, a
// field, today's date and two expressions as defaults; a formula over the quantity), worked out
// by a form's item as each line is appended and posted, printed at the end as a ratio against the
// bare script engine evaluating the same expressions over the same values in the same run.

#include "formrun/FormRunUtils.h"

#include "common/RunFigures.h"
#include "OrderLineRows.h"

#include <DemoCatalog.h>
#include <catalog/QzContentsRoot.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <script/DCScripter.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Lines = 10000;

// What the node asks of a new line, as field=expression, and the formula of each line.
const std::vector<std::pair<const char*, const char*>> Defaults = {
    {"NOTE", "'срочно'"}, {"CUSTOMER", "CLIENT"}, {"GOODS", "CUSTOMER"}, {"PRICE", "QTY * 10"}};
const char* const Formula = "QTY * PRICE + CUSTOMER";

struct TOrders {
    std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    TMDTableNode& node = *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersNode));
    TQzADOClientDataSet rows;
    TDataSource source{&rows};
    TMDBrowserItems items;

    TOrders() {
        for (const auto& [name, expression] : Defaults)
            node.Columns()
                ->ItemByName(QString::fromLatin1(name))
                ->SetStrProp(csDefaultValue, QString::fromUtf8(expression));
        node.Columns()->ItemByName(QStringLiteral("ID"))->SetStrProp(csFormula, QString::fromLatin1(Formula));
        DefineOrderLineRows(rows);
        TMDBrowserItem* item = items.Add(&rows, &source, nullptr, node.GetText());
        item->SetNode(&node);
        item->BindDataSetEvents();
        items.SetMasterDataSet(&rows);
        rows.CreateDataSet();
    }
};

void ItemLines(benchmark::State& state) {
    for (auto _ : state) {
        TOrders orders;
        for (int i = 0; i < Lines; ++i) {
            orders.rows.Append();
            orders.rows.Post();
        }
        benchmark::DoNotOptimize(orders.rows.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

// The same expressions over the same names (parameters first, as defaults read them), straight
// through the engine.
void BareEngine(benchmark::State& state) {
    TDCScripter engine;
    const QStringList names{QStringLiteral("QTY"), QStringLiteral("CLIENT"), QStringLiteral("CUSTOMER"),
                            QStringLiteral("PRICE")};
    std::vector<Variant> values{Variant(7), Variant(3), Variant(3), Variant(70.0)};
    engine.OnGetUserVarID = [&](const QString& name, int& id) {
        id = int(names.indexOf(name.trimmed().toUpper()));
    };
    engine.OnGetUserVar = [&](int id, Variant& value) { value = values[std::size_t(id)]; };
    QStringList expressions{QStringLiteral("1"), QStringLiteral("Date")};
    for (const auto& [name, expression] : Defaults)
        expressions << QString::fromUtf8(expression);
    expressions << QString::fromLatin1(Formula);
    for (auto _ : state) {
        for (int i = 0; i < Lines; ++i)
            for (const QString& expression : expressions)
                benchmark::DoNotOptimize(engine.Evaluate(expression));
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

} // namespace

BENCHMARK(BareEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemLines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Counter("BareEngine", "items_per_second");
    const double item = reporter.Counter("ItemLines", "items_per_second");
    std::printf(
        "\n%d new lines: defaults and formulas by the form's item, ratio to the bare engine on the same\n"
        "expressions, same run\n",
        Lines);
    std::printf("%-12s %14s %14s\n", "path", "lines/s", "/ bare engine");
    std::printf("%-12s %14.0f %14.3f\n", "bare engine", bare, 1.0);
    std::printf("%-12s %14.0f %14.3f\n", "form item", item, bare > 0 ? item / bare : 0.0);
    benchmark::Shutdown();
    return 0;
}
