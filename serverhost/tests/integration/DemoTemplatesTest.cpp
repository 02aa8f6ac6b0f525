// The templates the demo site's installer puts into its Reports folder, filled as the exports to
// Excel and Word fill them, and read back.

#include "support/ServerProcess.h"

#include <office/DocxDocument.h>
#include <office/DocxTemplateFill.h>
#include <office/XlsxBook.h>
#include <office/XlsxPatcher.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Qt allows one application object per process, so an instance made by another test is returned as
// it is. Otherwise the arguments and the application are static, because QCoreApplication keeps
// references to argc and argv and needs them for as long as it lives.
QCoreApplication& App() {
    if (QCoreApplication* running = QCoreApplication::instance()) return *running;
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

// Both halves fill an installed template, save it under the temporary folder and open the saved
// file again, so the checks read what reached the disk, not the objects still in memory.
TEST(OfficeReadDemoTemplates, ThePriceListAndTheInvoiceFillAndReadBack) {
    App();
    TServerProcess site;
    // Must come before either template is opened: both are read from this site's Reports folder.
    site.InstallDemo(QStringLiteral("admin-1"), QStringLiteral("продавец-1"));
    QTemporaryDir out;

    // The price list: the date into its named cell, two goods into the rows under the headings;
    // the import then reads them from the name "Товары".
    TXlsxPatcher price(site.Path(QStringLiteral("Reports/Прайс-лист.xlsx")));
    price.SetValue(QStringLiteral("Дата"), 0, TXlsxValue::OfNumber(46372));
    const QStringList goods{QStringLiteral("Ручка шариковая синяя"), QStringLiteral("Бумага офисная А4")};
    // Goods start at row 5: i = 0 fills A5, B5 and D5 with 1, the first name and 25.5; i = 1 fills
    // row 6 with 2, the second name and 51. Columns C and E are left as the template has them.
    for (int i = 0; i < goods.size(); ++i) {
        price.SetValue(QStringLiteral("A%1").arg(5 + i), 0, TXlsxValue::OfNumber(i + 1));
        price.SetValue(QStringLiteral("B%1").arg(5 + i), 0, TXlsxValue::OfText(goods[i]));
        price.SetValue(QStringLiteral("D%1").arg(5 + i), 0, TXlsxValue::OfNumber(25.5 * (i + 1)));
    }
    price.SaveAs(out.filePath(QStringLiteral("прайс.xlsx")));
    const TXlsxBook book = TXlsxBook::Open(out.filePath(QStringLiteral("прайс.xlsx")));
    TXlsxArea date;
    ASSERT_TRUE(book.Resolve(QStringLiteral("Дата"), 0, date));
    // A workbook stores a date as a plain number, so this holds only if the cell still has its
    // date format after the value is written.
    EXPECT_TRUE(book.Sheets()[0].Cell(date.first.Row, date.first.Col)->isDate);
    const TXlsxTable table = book.ReadTable(QStringLiteral("Товары"));
    EXPECT_EQ(table.columns,
              QStringList({QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Ед."),
                           QStringLiteral("Цена"), QStringLiteral("Остаток")}));
    // Fatal on a mismatch, because the checks below index the second row.
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[1][1].ToString(), goods[1]);
    EXPECT_DOUBLE_EQ(table.rows[1][3].ToDouble(), 51.0);

    // The invoice: two order rows in their order and every parameter mark.
    TDocxDocument invoice = TDocxDocument::Open(site.Path(QStringLiteral("Reports/Накладная.docx")));
    TDocxTemplateData data;
    data.table = 1;
    data.fields = {QStringLiteral("ID"),    QStringLiteral("CUSTOMER"),   QStringLiteral("GOODS"),
                   QStringLiteral("QTY"),   QStringLiteral("ORDER_DATE"), QStringLiteral("NOTE"),
                   QStringLiteral("PRICE"), QStringLiteral("SUM")};
    // Values match the fields by position, so the sixth, the delivery note, belongs to NOTE.
    data.records = {
        {"1", "1", goods[0], "100", "04.03.2024", "", "25.5", "2550"},
        {"2", "1", goods[1], "10", "04.03.2024", QStringLiteral("Доставка до склада"), "420", "4200"}};
    data.params = {{QStringLiteral("Номер"), QStringLiteral("7")},
                   {QStringLiteral("Дата"), QStringLiteral("04.03.2024")},
                   {QStringLiteral("Покупатель"), QStringLiteral("ООО «Северный ветер»")},
                   {QStringLiteral("Отпустил"), QStringLiteral("Иванова")}};
    const TDocxTemplateResult result = FillDocxTemplate(invoice, data);
    // Eight fields are offered but six cells take one; the count is per template row, as two
    // records would otherwise give twelve.
    EXPECT_EQ(result.fieldCells, 6);
    EXPECT_EQ(result.rowsWritten, 2);
    EXPECT_EQ(result.marksReplaced, 4);
    invoice.SaveAs(out.filePath(QStringLiteral("накладная.docx")));
    const TDocxDocument filled = TDocxDocument::Open(out.filePath(QStringLiteral("накладная.docx")));
    // The heading row plus two records; rows count from 1, so the goods are in rows 2 and 3.
    ASSERT_EQ(filled.RowCount(1), 3);
    EXPECT_EQ(filled.CellText(1, 2, 2), goods[0]);
    EXPECT_EQ(filled.CellText(1, 3, 2), goods[1]);
    EXPECT_EQ(filled.CellText(1, 3, 6), QStringLiteral("Доставка до склада"));
    EXPECT_TRUE(filled.Text().startsWith(
        QStringLiteral("Накладная № 7 от 04.03.2024\nПокупатель: ООО «Северный ветер»\n")));
    EXPECT_FALSE(filled.Text().contains(QStringLiteral("###")));
}
