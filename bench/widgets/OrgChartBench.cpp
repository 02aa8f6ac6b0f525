// Laying out an organisation chart of 10000 nodes, every one expanded (joining the records by
// key, measuring, placing the boxes and drawing the lines), against adding the same number of
// boxes with their texts and lines to a flat QGraphicsScene at given places.

#include "common/Interleaved.h"
#include "common/RunFigures.h"

#include <widgets/OrgChart.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kNodes = 10000;

// A tree of ten children to a node, keyed by number.
std::vector<TOrgChartRecord> Records() {
    std::vector<TOrgChartRecord> records;
    records.reserve(kNodes);
    for (int i = 0; i < kNodes; ++i)
        records.push_back({QString::number(i), i == 0 ? QString() : QString::number((i - 1) / 10),
                           QStringLiteral("Отдел %1").arg(i), std::nullopt, std::nullopt});
    return records;
}

void OrgChartLayout(benchmark::State& state) {
    const std::vector<TOrgChartRecord> records = Records();
    TOrgChart chart;
    for (auto _ : state) {
        chart.SetRecords(records);
        chart.FullExpand();
        benchmark::DoNotOptimize(chart.NodeRect(kNodes - 1));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void FlatScene(benchmark::State& state) {
    const std::vector<TOrgChartRecord> records = Records();
    for (auto _ : state) {
        QGraphicsScene scene;
        QPainterPath lines;
        for (int i = 0; i < kNodes; ++i) {
            const QPointF at((i % 100) * 132.0, (i / 100) * 80.0);
            scene.addRect(QRectF(at, QSizeF(120, 48)));
            scene.addSimpleText(records[std::size_t(i)].Text)->setPos(at);
            lines.moveTo(at);
            lines.lineTo(at + QPointF(60, -16));
        }
        scene.addPath(lines);
        benchmark::DoNotOptimize(scene.itemsBoundingRect());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

} // namespace

BENCHMARK(OrgChartLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatScene)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeInterleaved(std::vector<char*>(argv, argv + argc));
    RunFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    if (figures.Time("FlatScene") > 0)
        std::printf("Laying out %d nodes: TOrgChart / flat QGraphicsScene = %.2f (paired %.2f)\n", kNodes,
                    figures.Time("OrgChartLayout") / figures.Time("FlatScene"),
                    figures.PairRatio("OrgChartLayout", "FlatScene"));
    benchmark::Shutdown();
    return 0;
}
