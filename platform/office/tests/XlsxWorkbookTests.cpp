/*
 * Checks the workbook writer through the files it leaves and the errors it raises. One test fills
 * two sheets, saves them into a temporary folder and reads the file back with ReadXlsx, so the
 * expectations rest on what was stored. The other expects EXlsxError for positions off the sheet
 * and for a path that cannot be written.
 */
#include "office/XlsxWorkbook.h"
#include "support/XlsxProbe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(XlsxWorkbook, WritesValuesFormatsAndWidthsThatReadBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("книга.xlsx"));
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet();
    sheet.SetText(0, 0, QStringLiteral("Регион"));
    // Digits given as text must stay text: IsNumber is expected to be false for this cell.
    sheet.SetText(0, 1, QStringLiteral("2026"));
    // The row bounds are inclusive: rows 0 to 0 still cover row 0, as the bold checks below
    // expect.
    sheet.FormatRange(0, 0, 0, 2, [](TXlsxCellFormat& f) { f.Bold = true; });
    sheet.SetText(1, 0, QStringLiteral("Итого"));
    sheet.SetNumber(1, 1, 1234.5);
    sheet.Format(1, 1).NumberFormat = QStringLiteral("#,##0.00");
    sheet.Format(1, 2).Border = true; // a formatted blank cell
    sheet.Format(1, 0).Fill = QColor(Qt::yellow);
    sheet.AutoFitColumns();
    sheet.SetColumnWidth(3, 30);
    book.AddSheet(QStringLiteral("Второй")).SetNumber(4, 3, -1);
    book.SaveToFile(file);

    const auto sheets = ReadXlsx(file);
    // An ASSERT ends the test here on a wrong count, before sheets[0] and sheets[1] are indexed.
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].Name, QStringLiteral("Лист1"));
    EXPECT_EQ(sheets[1].Name, QStringLiteral("Второй"));
    const TXlsxProbeSheet& s = sheets[0];
    EXPECT_EQ(s.Text(0, 0), QStringLiteral("Регион"));
    EXPECT_TRUE(s.Cell(0, 0)->Bold);
    EXPECT_EQ(s.Text(0, 1), QStringLiteral("2026"));
    EXPECT_FALSE(s.Cell(0, 1)->IsNumber);
    EXPECT_TRUE(s.Cell(0, 1)->Bold);
    ASSERT_TRUE(s.Cell(1, 1));
    EXPECT_TRUE(s.Cell(1, 1)->IsNumber);
    EXPECT_DOUBLE_EQ(s.Cell(1, 1)->Number, 1234.5);
    EXPECT_EQ(s.Cell(1, 1)->NumberFormat, QStringLiteral("#,##0.00"));
    EXPECT_FALSE(s.Cell(1, 1)->Bold);
    ASSERT_TRUE(s.Cell(1, 2));
    EXPECT_TRUE(s.Cell(1, 2)->Border);
    EXPECT_GT(s.Widths.at(0), 8.0);
    EXPECT_NEAR(s.Widths.at(3), 30.0, 1.0); // stored with the cell padding
    EXPECT_DOUBLE_EQ(sheets[1].Cell(4, 3)->Number, -1.0);
}

TEST(XlsxWorkbook, RefusesCellsOutsideTheSheetAndUnwritableFiles) {
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet();
    EXPECT_THROW(sheet.SetNumber(-1, 0, 1), EXlsxError);
    // Columns count from 0, so MaxCols is the first index past the last column.
    EXPECT_THROW(sheet.SetText(0, TXlsxWorksheet::MaxCols, QStringLiteral("x")), EXlsxError);
    try {
        book.SaveToFile(QStringLiteral("/nonexistent-folder/x.xlsx"));
        // Reached only when SaveToFile returns without throwing.
        FAIL() << "saved into a missing folder";
    } catch (const EXlsxError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Не удалось записать книгу Excel")))
            << e.Message().toStdString();
    }
}
