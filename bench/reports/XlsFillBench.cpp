// Filling a spreadsheet template with 10000 records (one band row of six cells each: an
// integer, a date, two texts, a quantity and a sum) through TxlTemplateFiller, against writing
// the same cells into a new workbook with libxlsxwriter directly, in the same run; prints the
// ratio of the filler's time to the direct writer's.

#include "reports/XlsTemplateFiller.h"

#include "common/RunFigures.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <office/XlsxWorkbook.h>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 10000;

struct Fixture {
    QTemporaryDir dir;
    QString templateFile;
    TClientDataSet orders;

    Fixture() {
        templateFile = dir.filePath(QStringLiteral("template.xlsx"));
        TXlsxWorkbook book;
        TXlsxWorksheet& sheet = book.AddSheet(QStringLiteral("Заказы"));
        const QStringList fields = {QStringLiteral("ID"), QStringLiteral("ORDER_DATE"), QStringLiteral("CUSTOMER"),
                                    QStringLiteral("GOODS"), QStringLiteral("QTY"), QStringLiteral("TOTAL")};
        for (int c = 0; c < fields.size(); ++c) {
            sheet.SetText(0, c, fields[c]);
            sheet.SetText(1, c, QStringLiteral("#Orders.") + fields[c]);
        }
        sheet.Format(1, 1).NumberFormat = QStringLiteral("dd.mm.yyyy");
        sheet.Format(1, 5).NumberFormat = QStringLiteral("#,##0.00");
        sheet.SetText(2, 0, QStringLiteral("Конец"));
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
    filler.Sources = {{&f.orders, QStringLiteral("Orders"), QStringLiteral("A2:F2"), {}}};
    for (auto _ : state) filler.FillTo(out);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The baseline: the same values written cell by cell into a new workbook, with the two formats.
void DirectWriter(benchmark::State& state) {
    Fixture& f = Data();
    const QByteArray out = QFile::encodeName(f.dir.filePath(QStringLiteral("direct.xlsx")));
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(out.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Заказы");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "dd.mm.yyyy");
        lxw_format* sum = workbook_add_format(book);
        format_set_num_format(sum, "#,##0.00");
        for (int c = 0; c < 6; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), f.orders.Fields(c)->FieldName().toUtf8().constData(), nullptr);
        lxw_row_t row = 1;
        for (f.orders.First(); !f.orders.Eof(); f.orders.Next(), ++row) {
            worksheet_write_number(sheet, row, 0, f.orders.Fields(0)->Value().ToDouble(), nullptr);
            worksheet_write_number(sheet, row, 1, f.orders.Fields(1)->Value().ToDouble(), date);
            worksheet_write_string(sheet, row, 2, f.orders.Fields(2)->Value().ToString().toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, row, 3, f.orders.Fields(3)->Value().ToString().toUtf8().constData(), nullptr);
            worksheet_write_number(sheet, row, 4, f.orders.Fields(4)->Value().ToDouble(), nullptr);
            worksheet_write_number(sheet, row, 5, f.orders.Fields(5)->Value().ToDouble(), sum);
        }
        worksheet_write_string(sheet, row, 0, "Конец", nullptr);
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
