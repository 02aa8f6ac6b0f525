// The HTML documentation of a catalog of 5000 documents (table forms with their fields,
// procedures and modules), printed at the end as a ratio against writing as many files of the
// same sizes with QFile, measured in the same run.

#include "HTMLDoc.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>

#include "common/OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Documents only; the folders come on top. Keep it a multiple of 100: the division in the folder
// loop drops the rest, so 5050 would still give 50 folders and 5000 documents.
constexpr int NodeCount = 5000;

// 50 folders of 100 documents: every second one a table form with three fields and a query,
// the others procedures and modules in turn.
TQzContents& Catalog() {
    static TQzContents* contents = [] {
        auto* c = new TQzContents;
        c->SetCaption(QStringLiteral("Торговля и склад"));
        TQzContentsRootNode* root = c->GetRootNode();
        for (int f = 0; f < NodeCount / 100; ++f) {
            TCustomQzContentNode* folder =
                root->AddFolder(nullptr, QStringLiteral("Раздел %1").arg(f), QStringLiteral("Документы раздела"));
            for (int d = 0; d < 100; ++d) {
                const QString caption = QStringLiteral("Документ %1.%2").arg(f).arg(d);
                // In each folder d gives 50 tables (even), 25 procedures (1, 5, 9 up to 97) and 25
                // modules (3, 7, 11 up to 99), so 2500, 1250 and 1250 in the whole catalog.
                if (d % 2 == 0) {
                    // static_cast checks nothing at run time: the class passed to AddDocumentNode
                    // and the type cast to must be changed together.
                    auto* table = static_cast<TMDTableNode*>(root->AddDocumentNode(
                        folder, &TMDTableNode::StaticClass(), caption, QStringLiteral("Таблица документа")));
                    table->SetCommandText(QStringLiteral("select ID, NAME, QTY from goods where QTY > :MIN"));
                    table->SetProviderName(QStringLiteral("pvd%1_%2").arg(f).arg(d));
                    for (const char* name : {"ID", "NAME", "QTY"}) {
                        auto* column = static_cast<TMDColumnItem*>(table->Columns()->Add());
                        column->SetName(QString::fromLatin1(name));
                        column->SetCaption(QStringLiteral("Поле %1").arg(QString::fromLatin1(name)));
                    }
                } else if (d % 4 == 1) {
                    auto* procedure = static_cast<TMDInsertNode*>(
                        root->AddDocumentNode(folder, &TMDInsertNode::StaticClass(), caption, QString()));
                    procedure->SetCommandText(QStringLiteral("update goods set QTY = QTY + 1 where ID = :ID"));
                } else {
                    root->AddModule(folder, caption, QStringLiteral("Модуль"), drmMDIChild)
                        ->SetModuleName(QStringLiteral("unit%1_%2.pas").arg(f).arg(d));
                }
            }
        }
        return c;
    }();
    return *contents;
}

// The sizes of the files one run writes.
const std::vector<qint64>& WrittenSizes() {
    // The generator runs once into a temporary folder that is gone when the lambda returns; only
    // the sizes are kept, and both benchmarks and main share them. They stand in the order the
    // folder is walked, which need not be the order of writing.
    static const std::vector<qint64> sizes = [] {
        QTemporaryDir dir;
        THTMLDoc(Catalog(), dir.path()).Execute();
        std::vector<qint64> list;
        for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            list.push_back(QFileInfo(it.next()).size());
        return list;
    }();
    return sizes;
}

qint64 TotalBytes() {
    qint64 total = 0;
    for (const qint64 size : WrittenSizes())
        total += size;
    return total;
}

// The folders of both runs are made and removed outside the timing: the writing is measured.
void Documentation(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        THTMLDoc generator(Catalog(), dir->path());
        generator.Execute();
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
    // TotalBytes() may run the generator for its sizes here for the first time; after the loop
    // this adds nothing to the time.
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void PlainFiles(benchmark::State& state) {
    // Fetched before the loop: the first call runs the whole generator, which must not land in the
    // timed part.
    const std::vector<qint64>& sizes = WrittenSizes();
    // One block of 1 MiB serves every file; the min below keeps the write inside it, so a size
    // above 1048576 bytes would be written as 1048576.
    const QByteArray filler(1 << 20, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        for (size_t i = 0; i < sizes.size(); ++i) {
            // A few hundred files a folder.
            const QString folder = dir->filePath(QStringLiteral("f%1").arg(i / 256));
            // Files 0 to 255 go to f0, 256 to 511 to f1. QFile does not create folders, so each
            // one is made before the first file in it is opened; this is part of the timed work.
            if (i % 256 == 0) QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/p%1.html").arg(i));
            if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write");
            // The file closes at the end of each round, so flushing and closing are timed too.
            file.write(filler.constData(), std::min<qint64>(sizes[i], filler.size()));
        }
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}

} // namespace

BENCHMARK(Documentation)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFiles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QGuiApplication>(argc, argv, [](const RunFigures& reporter) {
        // Time() is asked by the names under which BENCHMARK registered the functions, so renaming
        // one means changing it here too. When the baseline has no positive time, the ratio is
        // printed as 0.00.
        const double plain = reporter.Time("PlainFiles");
        std::printf("\nHTML documentation of %d documents (%zu files, %lld bytes): time as a multiple of\n"
                    "writing the same files with QFile, same run\n",
                    NodeCount, WrittenSizes().size(), static_cast<long long>(TotalBytes()));
        std::printf("%-16s %10s %12s %10s\n", "operation", "ms", "QFile ms", "ratio");
        std::printf("%-16s %10.2f %12.2f %10.2f\n", "documentation", reporter.Time("Documentation"), plain,
                    plain > 0 ? reporter.Time("Documentation") / plain : 0.0);
    });
}
