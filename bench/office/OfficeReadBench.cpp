// Reading a workbook of 100000 cells (10000 rows of five numbers and five texts) with TXlsxBook,
// against a bare QXmlStreamReader pass over the same sheet XML (already taken out of the
// archive) in the same run; prints the ratio of the reader's time to the bare pass's.

#include "office/XlsxBook.h"
#include "office/XlsxWorkbook.h"

#include "common/RunFigures.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 10;

struct Fixture {
    QByteArray book;     // the .xlsx file's bytes
    QByteArray sheetXml; // its sheet part
};

QByteArray Entry(const QString& file, const char* name) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!zip) throw std::runtime_error("not a zip");
    zip_stat_t st;
    zip_file_t* entry = zip_stat(zip, name, 0, &st) == 0 ? zip_fopen(zip, name, 0) : nullptr;
    QByteArray bytes(entry ? qsizetype(st.size) : 0, '\0');
    const bool ok = entry && zip_fread(entry, bytes.data(), st.size) == zip_int64_t(st.size);
    if (entry) zip_fclose(entry);
    zip_discard(zip);
    if (!ok) throw std::runtime_error("no sheet part");
    return bytes;
}

const Fixture& Book() {
    static const Fixture fixture = [] {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cells.xlsx"));
        TXlsxWorkbook book;
        TXlsxWorksheet& sheet = book.AddSheet();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                if (c % 2 == 0) sheet.SetNumber(r, c, r * 10.0 + c + 0.25);
                else sheet.SetText(r, c, QStringLiteral("Текст %1").arg(r % 500 * kCols + c));
            }
        book.SaveToFile(file);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the book");
        return Fixture{f.readAll(), Entry(file, "xl/worksheets/sheet1.xml")};
    }();
    return fixture;
}

void Reader(benchmark::State& state) {
    const Fixture& f = Book();
    for (auto _ : state) {
        const TXlsxBook book = TXlsxBook::FromBytes(f.book, QStringLiteral("cells.xlsx"));
        if (book.Sheets()[0].cells.size() != std::size_t(kRows * kCols)) state.SkipWithError("cells lost");
        benchmark::DoNotOptimize(book.Sheets().data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

// The baseline: every token of the sheet XML read, the values' texts taken, nothing kept.
void BareXml(benchmark::State& state) {
    const Fixture& f = Book();
    for (auto _ : state) {
        QXmlStreamReader r(f.sheetXml);
        qsizetype values = 0;
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"v") values += r.readElementText().size();
        if (r.hasError()) state.SkipWithError("bad XML");
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

} // namespace

BENCHMARK(Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BareXml)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    if (figures.Time("BareXml") > 0)
        std::printf("Reading %d cells: TXlsxBook / bare QXmlStreamReader pass = %.2f\n", kRows * kCols,
                    figures.Time("Reader") / figures.Time("BareXml"));
    benchmark::Shutdown();
    return 0;
}
