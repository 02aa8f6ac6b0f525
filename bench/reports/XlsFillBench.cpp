// Filling a spreadsheet template with 10000 records (one band row of six cells each: an
// integer, a date, two texts, a quantity and a sum) through TxlTemplateFiller, against writing
// the same cells with the same formats into a new workbook with libxlsxwriter directly, in the
// same run; prints the ratio of the filler's time to the direct writer's. The template is laid
// out as the demo site's "Заказы.xlsx": a bold title, framed bold column titles on a fill, the
// framed record row with a date and a sum format, column widths.
//
// With VORNA_BENCH_KEEP_DIR set, the filled workbook is left there as "Заказы (заполнен).xlsx",
// for comparing what two builds write.

#include "reports/XlsTemplateFiller.h"

#include "common/RunFigures.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <office/XlsxWorkbook.h>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 6;
constexpr const char* kTitles[kColumns] = {"№", "Дата", "Покупатель", "Товар", "Количество", "Сумма"};
constexpr const char* kFields[kColumns] = {"ID", "ORDER_DATE", "CUSTOMER", "GOODS", "QTY", "TOTAL"};
constexpr double kWidths[kColumns] = {6, 12, 28, 28, 12, 14};

struct Fixture {
    QTemporaryDir dir;
    QString templateFile;
    TClientDataSet orders;

    Fixture() {
        templateFile = dir.filePath(QStringLiteral("Заказы.xlsx"));
        TXlsxWorkbook book;
        TXlsxWorksheet& sheet = book.AddSheet(QStringLiteral("Заказы"));
        sheet.SetText(0, 0, QStringLiteral("Журнал заказов"));
        sheet.Format(0, 0).Bold = true;
        for (int c = 0; c < kColumns; ++c) {
            sheet.SetText(1, c, QString::fromUtf8(kTitles[c]));
            sheet.SetText(2, c, QStringLiteral("#Orders.") + QString::fromUtf8(kFields[c]));
            sheet.SetColumnWidth(c, kWidths[c]);
        }
        sheet.FormatRange(1, 0, 2, 5, [](TXlsxCellFormat& f) { f.Border = true; });
        sheet.FormatRange(1, 0, 1, 5, [](TXlsxCellFormat& f) {
            f.Bold = true;
            f.Fill = QColor(0xDD, 0xEB, 0xF7);
        });
        sheet.Format(2, 1).NumberFormat = QStringLiteral("dd.mm.yyyy");
        sheet.Format(2, 5).NumberFormat = QStringLiteral("#,##0.00");
        book.SaveToFile(templateFile);

        orders.SetName(QStringLiteral("Orders"));
        orders.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        orders.FieldDefs().Add(QStringLiteral("ORDER_DATE"), TFieldType::ftDateTime);
        orders.FieldDefs().Add(QStringLiteral("CUSTOMER"), TFieldType::ftString, 40);
        orders.FieldDefs().Add(QStringLiteral("GOODS"), TFieldType::ftString, 40);
        orders.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
        orders.FieldDefs().Add(QStringLiteral("TOTAL"), TFieldType::ftFloat);
        orders.CreateDataSet();
        for (int i = 0; i < kRows; ++i)
            orders.AppendRecord({Variant(i + 1), Variant::FromDate(46000.0 + i % 365),
                                 Variant(QStringLiteral("Покупатель %1").arg(i % 300)),
                                 Variant(QStringLiteral("Товар %1").arg(i % 120)), Variant(i % 17 + 1),
                                 Variant((i % 17 + 1) * 12.5)});
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void Filler(benchmark::State& state) {
    Fixture& f = Data();
    const QString out = f.dir.filePath(QStringLiteral("filled.xlsx"));
    TxlTemplateFiller filler;
    filler.TemplateFile = f.templateFile;
    filler.Sources = {{&f.orders, QStringLiteral("Orders"), QStringLiteral("A3:F3"), {}}};
    for (auto _ : state) filler.FillTo(out);
    state.SetItemsProcessed(state.iterations() * kRows);
    const QString keep = qEnvironmentVariable("VORNA_BENCH_KEEP_DIR");
    if (!keep.isEmpty()) {
        const QString kept = QDir(keep).filePath(QStringLiteral("Заказы (заполнен).xlsx"));
        QFile::remove(kept);
        if (!QFile::copy(out, kept)) state.SkipWithError("the filled workbook was not kept");
    }
}

// The baseline: the same values written cell by cell into a new workbook, with the same formats.
void DirectWriter(benchmark::State& state) {
    Fixture& f = Data();
    const QByteArray out = QFile::encodeName(f.dir.filePath(QStringLiteral("direct.xlsx")));
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(out.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Заказы");
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_format* title = workbook_add_format(book);
        format_set_bold(title);
        format_set_border(title, LXW_BORDER_THIN);
        format_set_bg_color(title, 0xDDEBF7);
        lxw_format* framed = workbook_add_format(book);
        format_set_border(framed, LXW_BORDER_THIN);
        lxw_format* date = workbook_add_format(book);
        format_set_border(date, LXW_BORDER_THIN);
        format_set_num_format(date, "dd.mm.yyyy");
        lxw_format* sum = workbook_add_format(book);
        format_set_border(sum, LXW_BORDER_THIN);
        format_set_num_format(sum, "#,##0.00");
        worksheet_write_string(sheet, 0, 0, "Журнал заказов", bold);
        for (int c = 0; c < kColumns; ++c) {
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), kWidths[c], nullptr);
            worksheet_write_string(sheet, 1, lxw_col_t(c), kTitles[c], title);
        }
        lxw_row_t row = 2;
        for (f.orders.First(); !f.orders.Eof(); f.orders.Next(), ++row) {
            worksheet_write_number(sheet, row, 0, f.orders.Fields(0)->Value().ToDouble(), framed);
            worksheet_write_number(sheet, row, 1, f.orders.Fields(1)->Value().ToDouble(), date);
            worksheet_write_string(sheet, row, 2, f.orders.Fields(2)->Value().ToString().toUtf8().constData(), framed);
            worksheet_write_string(sheet, row, 3, f.orders.Fields(3)->Value().ToString().toUtf8().constData(), framed);
            worksheet_write_number(sheet, row, 4, f.orders.Fields(4)->Value().ToDouble(), framed);
            worksheet_write_number(sheet, row, 5, f.orders.Fields(5)->Value().ToDouble(), sum);
        }
        if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("not written");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(Filler)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectWriter)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RunFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    if (figures.Time("DirectWriter") > 0)
        std::printf("Filling %d rows: TxlTemplateFiller / libxlsxwriter direct = %.2f\n", kRows,
                    figures.Time("Filler") / figures.Time("DirectWriter"));
    benchmark::Shutdown();
    return 0;
}
