// The spreadsheet report's filler: a master-detail template of customers and their orders filled
// from the report fixture's client datasets, and read back through platform/office.

#include "reports/ReportErrors.h"
#include "reports/XlsTemplateFiller.h"
#include "support/ReportFixture.h"

#include <office/XlsxBook.h>
#include <office/XlsxWorkbook.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Rows (from 0):
//   0  "Заказы за #Params.Period"
//   1  "Клиент", "Заказ", "Сумма"                          (bold)
//   2  "#Customers.NAME", "регион #Customers.REGION"       master band 2..4
//   3  "", "#Orders.NUMBER", "#Orders.AMOUNT"               detail band 3, number format
//   4  "Итого по #Customers.NAME"
//   5  "Примечание", "#Params.Note"
// Sheet "Второй": A1 "#Params.Period" (not the start sheet: left as written).
void WriteOrdersTemplate(const QString& file) {
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet(QStringLiteral("Заказы"));
    // Fields stand inside longer texts here and in rows 2 and 4, so the filler has to replace a
    // part of a cell as well as a whole cell.
    sheet.SetText(0, 0, QStringLiteral("Заказы за #Params.Period"));
    sheet.SetText(1, 0, QStringLiteral("Клиент"));
    sheet.SetText(1, 1, QStringLiteral("Заказ"));
    sheet.SetText(1, 2, QStringLiteral("Сумма"));
    sheet.FormatRange(1, 0, 1, 2, [](TXlsxCellFormat& f) { f.Bold = true; });
    sheet.SetText(2, 0, QStringLiteral("#Customers.NAME"));
    sheet.SetText(2, 1, QStringLiteral("регион #Customers.REGION"));
    sheet.SetText(3, 1, QStringLiteral("#Orders.NUMBER"));
    sheet.SetText(3, 2, QStringLiteral("#Orders.AMOUNT"));
    // Set on the one detail row of the template, so a format found on later order rows of the
    // result must have been copied.
    sheet.Format(3, 2).NumberFormat = QStringLiteral("#,##0.00");
    sheet.SetText(4, 0, QStringLiteral("Итого по #Customers.NAME"));
    sheet.SetText(5, 0, QStringLiteral("Примечание"));
    sheet.SetText(5, 1, QStringLiteral("#Params.Note"));
    book.AddSheet(QStringLiteral("Второй")).SetText(0, 0, QStringLiteral("#Params.Period"));
    book.SaveToFile(file);
}

// A missing cell reads as an empty text, so the tables of expected values can use "" for both.
// Numbers are written with QString::number's six significant digits, enough for amounts such as
// 1074.
QString Text(const TXlsxSheetData& sheet, int row, int col) {
    const TXlsxCell* cell = sheet.Cell(row, col);
    if (!cell) return QString();
    return cell->value.kind == TXlsxValue::Number ? QString::number(cell->value.number) : cell->value.text;
}

class TemplateFiller : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so no test works without its
        // directory.
        ASSERT_TRUE(dir.isValid());
        templateFile = dir.filePath(QStringLiteral("Заказы.xlsx"));
        resultFile = dir.filePath(QStringLiteral("result.xlsx"));
        WriteOrdersTemplate(templateFile);
        filler.TemplateFile = templateFile;
        // Ranges count rows from 1: A3:C5 is rows 2..4 of the template above and A4:C4 is row 3
        // inside it. The last field names the master, and the detail band must lie within the
        // master's range.
        filler.Sources = {{&data.customers, QStringLiteral("Customers"), QStringLiteral("A3:C5"), {}},
                          {&data.orders, QStringLiteral("Orders"), QStringLiteral("A4:C4"), QStringLiteral("Customers")}};
        // The note's leading apostrophe marks the rest as text. It does not appear in the result,
        // where the cell reads "=SUM(A1:A3)".
        filler.Params = {{QStringLiteral("Period"), Variant(QStringLiteral("декабрь"))},
                         {QStringLiteral("Note"), Variant(QStringLiteral("'=SUM(A1:A3)"))}};
    }

    QTemporaryDir dir;
    QString templateFile;
    QString resultFile;
    // Two orders for the last customer keep the expected table short. The sources point into this
    // member, which is declared before the filler and so destroyed after it.
    OrdersData data{2};
    TxlTemplateFiller filler;
};

TEST_F(TemplateFiller, MasterDetailTemplateFilledAndReadBack) {
    int progress = 0;
    // Each call overwrites the number, so the check at the end sees the last one reported.
    filler.OnProgress = [&](int rows) { progress = rows; };
    filler.FillTo(resultFile);

    const TXlsxBook book = TXlsxBook::Open(resultFile);
    ASSERT_EQ(book.Sheets().size(), 2u);
    const TXlsxSheetData& sheet = book.Sheets()[0];
    // Customers in region, name order: Альфа (3 orders), Бета (2), Гамма (1), Дельта (2).
    const std::vector<std::vector<QString>> expected = {
        {"Заказы за декабрь", "", ""},
        {"Клиент", "Заказ", "Сумма"},
        {"Альфа", "регион Север", ""},
        {"", "100", "1001"},
        {"", "101", "1011"},
        {"", "102", "1021"},
        {"Итого по Альфа", "", ""},
        {"Бета", "регион Север", ""},
        {"", "103", "1032"},
        {"", "104", "1042"},
        {"Итого по Бета", "", ""},
        {"Гамма", "регион Юг", ""},
        {"", "105", "1053"},
        {"Итого по Гамма", "", ""},
        {"Дельта", "регион Юг", ""},
        {"", "106", "1064"},
        {"", "107", "1074"},
        {"Итого по Дельта", "", ""},
        {"Примечание", "=SUM(A1:A3)", ""},
    };
    // Rows count from 0: two heading rows, a name and a total row for each of 4 customers, 8
    // orders and the note make 19 rows, so the last is 18. Checked before the loop, which compares
    // cell by cell.
    ASSERT_EQ(sheet.LastRow(), int(expected.size()) - 1);
    for (int r = 0; r < int(expected.size()); ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Text(sheet, r, c), expected[size_t(r)][size_t(c)]) << "row " << r << " col " << c;

    // Numbers stay numbers, with the detail row's format copied; a value beginning with "=" is
    // a text and no formula; header formats stay.
    EXPECT_EQ(sheet.Cell(9, 2)->value.kind, TXlsxValue::Number);
    // Row 9 is order 104, a row the filler inserted, while row 3 is where the template's own
    // detail row stood.
    EXPECT_EQ(sheet.Cell(9, 2)->style, sheet.Cell(3, 2)->style);
    // Style 0 would mean both cells are unformatted and the equality above proves nothing.
    EXPECT_NE(sheet.Cell(3, 2)->style, 0);
    EXPECT_EQ(sheet.Cell(18, 1)->value.kind, TXlsxValue::Text);
    EXPECT_TRUE(sheet.Cell(18, 1)->formula.isEmpty());
    EXPECT_NE(sheet.Cell(1, 0)->style, 0);
    EXPECT_EQ(Text(book.Sheets()[1], 0, 0), QStringLiteral("#Params.Period"));
    EXPECT_EQ(progress, 18);
}

TEST_F(TemplateFiller, EmptyDetailKeepsItsBandOnceWithEmptyFields) {
    // Leaves orders 105 to 107, so Альфа and Бета have none. Each still takes three rows, name,
    // blank detail and total: Альфа 2..4, Бета 5..7, which puts Гамма on row 8 and its order 105
    // on row 9.
    data.orders.SetFilter(QStringLiteral("NUMBER > 104"));
    data.orders.SetFiltered(true);
    filler.FillTo(resultFile);
    const TXlsxSheetData sheet = TXlsxBook::Open(resultFile).Sheets()[0];
    EXPECT_EQ(Text(sheet, 2, 0), QStringLiteral("Альфа"));
    EXPECT_EQ(Text(sheet, 3, 1), QString());
    EXPECT_EQ(Text(sheet, 4, 0), QStringLiteral("Итого по Альфа"));
    EXPECT_EQ(Text(sheet, 8, 0), QStringLiteral("Гамма"));
    EXPECT_EQ(Text(sheet, 9, 1), QStringLiteral("105"));
}

TEST_F(TemplateFiller, SeveralSheetsOnePerRecord) {
    // The customers make the sheets; their orders are a band of each sheet.
    filler.Sources[0].Range.clear();
    filler.MultiSheetAlias = QStringLiteral("Customers");
    filler.MultiSheetField = QStringLiteral("NAME");
    filler.FillTo(resultFile);
    const TXlsxBook book = TXlsxBook::Open(resultFile);
    // Four customers and the template's second sheet. The first customer takes the place of the
    // start sheet and the others follow from index 2, so index 1 is left to "Второй".
    ASSERT_EQ(book.Sheets().size(), 5u);
    EXPECT_EQ(Text(book.Sheets()[0], 2, 0), QStringLiteral("Альфа"));
    EXPECT_EQ(book.Sheets()[2].name, QStringLiteral("Бета"));
    EXPECT_EQ(Text(book.Sheets()[2], 2, 0), QStringLiteral("Бета"));
    // Альфа's orders 100 to 102 fill rows 3..5 and push the total down to row 6; Бета has two
    // orders, so its total is on row 5.
    EXPECT_EQ(Text(book.Sheets()[0], 5, 1), QStringLiteral("102"));
    EXPECT_EQ(Text(book.Sheets()[0], 6, 0), QStringLiteral("Итого по Альфа"));
    EXPECT_EQ(Text(book.Sheets()[2], 4, 1), QStringLiteral("104"));
    EXPECT_EQ(Text(book.Sheets()[2], 5, 0), QStringLiteral("Итого по Бета"));
    EXPECT_EQ(book.Sheets()[4].name, QStringLiteral("Дельта"));
    EXPECT_EQ(Text(book.Sheets()[4], 2, 1), QStringLiteral("регион Юг"));
}

TEST_F(TemplateFiller, SettingsThatDoNotFitTheTemplateAreErrors) {
    struct Case {
        const char* what;
        std::function<void(TxlTemplateFiller&)> change;
    };
    // A6:C6 lies below the master's A3:C5. "PARAMS" clashes with the word that parameters are
    // written with, whatever the case. Removing the last parameter leaves "#Params.Note" in the
    // template without a value, and start sheet 5 does not exist in a book of two.
    const std::vector<Case> cases = {
        {"detail outside its master", [](TxlTemplateFiller& f) { f.Sources[1].Range = QStringLiteral("A6:C6"); }},
        {"unknown range", [](TxlTemplateFiller& f) { f.Sources[0].Range = QStringLiteral("Нет_такой"); }},
        {"alias Params", [](TxlTemplateFiller& f) { f.Sources[0].Alias = QStringLiteral("PARAMS"); }},
        {"unknown parameter", [](TxlTemplateFiller& f) { f.Params.pop_back(); }},
        {"unknown master", [](TxlTemplateFiller& f) { f.Sources[1].MasterAlias = QStringLiteral("Нет"); }},
        {"start sheet", [](TxlTemplateFiller& f) { f.StartSheet = 5; }},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so one wrong setting cannot cause the error expected of
        // the next.
        TxlTemplateFiller broken = filler;
        c.change(broken);
        EXPECT_THROW(broken.FillTo(resultFile), EReportError) << c.what;
    }
    // Settings are refused before a result is left on disk; one check after the loop covers all
    // the cases, since they share the file name.
    EXPECT_FALSE(QFile::exists(resultFile));
}

} // namespace
