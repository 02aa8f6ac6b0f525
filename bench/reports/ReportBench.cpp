// Building a band report of 10000 records with five memos each (a number, two texts, an amount
// and a date, with their display formats) and writing it to PDF, against drawing the same texts
// from the same dataset with QPainter straight into a PDF in the same run; prints the ratio of
// the report's time to the direct drawing's.

#include "reports/BandReport.h"

#include <dataset/ClientDataSet.h>
#include <variant/SysUtils.h>

#include "common/OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

namespace {

constexpr int kRows = 10000;
constexpr double kRowHeight = 5; // mm
// Edges of the printable area in mm from the corner of an A4 sheet 297 mm high. The 277 mm between
// top and bottom hold 55 whole rows of 5 mm, so 10000 rows take 182 pages.
constexpr double kTop = 10, kBottom = 287, kLeft = 10;
// QPdfWriter counts in dots at the resolution Direct sets, so the 720 here must equal the one
// passed to setResolution. One millimetre is about 28.35 dots.
constexpr double kPdfPixelsPerMm = 720 / 25.4;

// One memo of the band and, equally, one cell of the direct drawing. Left is counted from the left
// margin, not from the paper's edge, and an empty format means the value is printed as plain text.
struct Column {
    const char* field;
    double left, width; // mm
    const char* format;
};
// Both sides loop over this table, so a column added here reaches the report and the baseline
// together. The field names must exist in the dataset Table() builds.
const Column kColumns[] = {{"ID", 0, 15, ""},
                           {"NAME", 17, 50, ""},
                           {"CITY", 69, 40, ""},
                           {"AMOUNT", 111, 30, "0.00"},
                           {"DAY", 143, 25, "dd.mm.yyyy"}};

// The dataset is filled on the first call and kept for the whole process; later calls find it
// active and return it as it is. All the benchmarks therefore share one cursor, and whoever walks
// it must start with First().
TClientDataSet& Table() {
    static TClientDataSet table;
    if (!table.Active()) {
        table.SetName(QStringLiteral("T"));
        table.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        table.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 40);
        table.FieldDefs().Add(QStringLiteral("CITY"), TFieldType::ftString, 30);
        table.FieldDefs().Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
        table.FieldDefs().Add(QStringLiteral("DAY"), TFieldType::ftDateTime);
        table.CreateDataSet();
        const QString cities[] = {QStringLiteral("Москва"), QStringLiteral("Казань"), QStringLiteral("Омск"),
                                  QStringLiteral("Тверь")};
        // The remainders keep each date valid: the month stays within 1 to 12 and the day within 1
        // to 28, which even February has. Record 1 gets Казань, 12.34 and 2 February 2024; record
        // 10000 gets 5 May 2024.
        for (int i = 1; i <= kRows; ++i)
            table.AppendRecord({Variant(i), Variant(QStringLiteral("Покупатель номер %1").arg(i)),
                                Variant(cities[i % 4]), Variant(i * 12.34),
                                Variant::FromDate(EncodeDate(2024, 1 + i % 12, 1 + i % 28))});
        table.First();
    }
    return table;
}

void Report(benchmark::State& state) {
    TfrDataOwner owner;
    owner.AddDataSet(&Table());
    TfrReport report;
    // QMarginsF takes left, top, right, bottom. The bottom margin is the rest of the sheet, 297 -
    // 287 = 10 mm, so the report has the same area to fill as Direct.
    report.Page(0).Margins = QMarginsF(kLeft, kTop, 10, 297 - kBottom);
    TfrBand& band = report.Page(0).AddBand(TfrBandType::btMasterData, QStringLiteral("Rows"), kRowHeight);
    // The band refers to its dataset by name, which has to be the one given with SetName in
    // Table(); the memo expressions below, such as [T.ID], use it too.
    band.DataSet = QStringLiteral("T");
    for (const Column& c : kColumns) {
        auto& memo = band.Add<TfrMemoView>();
        memo.Name = QString::fromLatin1(c.field);
        memo.Bounds = QRectF(c.left, 0, c.width, kRowHeight);
        memo.Text = QStringLiteral("[T.%1]").arg(QLatin1String(c.field));
        memo.DisplayFormat = QString::fromLatin1(c.format);
    }
    report.SetDataOwner(&owner);
    // The layout is set up once, outside the timing. Each pass prepares the pages anew and then
    // saves them into a fresh buffer, so no pass appends to the PDF of the one before.
    for (auto _ : state) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        report.PrepareReport();
        report.PreparedPages().SaveToPdf(pdf);
        benchmark::DoNotOptimize(pdf.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The baseline: the same texts, read from the same records and formatted the same way, drawn at
// the same places with QPainter::drawText.
void Direct(benchmark::State& state) {
    TClientDataSet& table = Table();
    for (auto _ : state) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        QPdfWriter writer(&pdf);
        writer.setResolution(720);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // With zero margins the painter's origin is the corner of the sheet, which is why kLeft
        // and kTop are added by hand to the coordinates below.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(10);
        painter.setFont(QFont(font, &writer));
        double y = kTop;
        // First() rewinds the shared cursor on every pass. Without it the second pass would begin
        // at the end of the table and draw nothing.
        for (table.First(); !table.Eof(); table.Next()) {
            // The break comes before a row that would cross the bottom edge. Row 55 starts at 280
            // mm and ends at 285, so it fits; the next would end at 290, past 287, and opens a new
            // page.
            if (y + kRowHeight > kBottom) {
                writer.newPage();
                y = kTop;
            }
            for (const Column& c : kColumns) {
                const Variant value = table.FieldByName(QString::fromLatin1(c.field))->Value();
                QString text;
                // The date test must come first: DAY has a format as well, and would otherwise be
                // formatted as a number by the next branch. Columns without a format fall through
                // to VarToStr.
                if (value.VarType() == varDate)
                    text = FormatDateTime(QString::fromLatin1(c.format), value.ToDate());
                else if (*c.format)
                    text = FormatFloat(QString::fromLatin1(c.format), value.ToDouble());
                else
                    text = VarToStr(value);
                // The text is inset by 0.5 mm on the left and right, hence the width less 1. The
                // ID column starts at 10.5 mm, about 298 dots, and is 14 mm wide, about 397 dots.
                const QRectF r((kLeft + c.left + 0.5) * kPdfPixelsPerMm, y * kPdfPixelsPerMm,
                               (c.width - 1) * kPdfPixelsPerMm, kRowHeight * kPdfPixelsPerMm);
                painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
            }
            y += kRowHeight;
        }
        // Ending the painter completes the PDF in the buffer, so the size read next is that of the
        // finished document.
        painter.end();
        benchmark::DoNotOptimize(pdf.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The report's build alone, without writing the PDF.
void Prepare(benchmark::State& state) {
    TfrDataOwner owner;
    owner.AddDataSet(&Table());
    TfrReport report;
    TfrBand& band = report.Page(0).AddBand(TfrBandType::btMasterData, QStringLiteral("Rows"), kRowHeight);
    band.DataSet = QStringLiteral("T");
    for (const Column& c : kColumns) {
        auto& memo = band.Add<TfrMemoView>();
        memo.Bounds = QRectF(c.left, 0, c.width, kRowHeight);
        memo.Text = QStringLiteral("[T.%1]").arg(QLatin1String(c.field));
        memo.DisplayFormat = QString::fromLatin1(c.format);
    }
    report.SetDataOwner(&owner);
    // Only the preparation is repeated here; comparing this run with Report shows how much of the
    // report's time goes into the PDF.
    for (auto _ : state)
        benchmark::DoNotOptimize(report.PrepareReport());
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

// The registered function names are the keys main looks the figures up by, so renaming a function
// means changing the strings there.
BENCHMARK(Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(Report)->Unit(benchmark::kMillisecond);
BENCHMARK(Prepare)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QGuiApplication>(argc, argv, [](const RunFigures& reporter) {
        // The direct time divides every row of the table. When it is not above zero the ratio
        // column shows 0.00 instead of dividing by it, and runs that did not take place are
        // skipped.
        const double direct = reporter.Seconds("Direct");
        std::printf("\n%d records of five memos to PDF, time against drawing the same texts with QPainter\n"
                    "straight into a PDF in the same run (a ratio of 2 means twice the direct time)\n",
                    kRows);
        std::printf("%-10s %12s %10s\n", "run", "ms", "/ direct");
        for (const char* run : {"Direct", "Report", "Prepare"})
            if (reporter.Has(run))
                std::printf("%-10s %12.1f %10.2f\n", run, reporter.Seconds(run) * 1000,
                            direct > 0 ? reporter.Seconds(run) / direct : 0.0);
    });
}
