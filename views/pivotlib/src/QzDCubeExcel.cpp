/*
 * Writes the pivot as it is shown to an .xlsx workbook. DoExportToExcel asks for consent,
 * ExportToExcel tests the width and asks for a file name, and ExportToExcelFile fills the sheet,
 * after which the file is opened. Column headings fill the top rows, row headings the left columns
 * and numbers the rest. The cube is walked with NextRow and NextCol, so sheet positions are
 * counted apart from cube indexes.
 */
#include "coreui/QzFileDialogs.h"
#include "pivotlib/QzDCube.h"

#include <coreui/QzDialogs.h>
#include <office/XlsxWorkbook.h>

#include <QGuiApplication>
#include <algorithm>
#include <vector>

namespace {

// The widest sheet the export makes, as older workbooks take it.
constexpr int MaxExportColumns = 256;
// Digits after the decimal point of the data cells' number format.
constexpr int ExportCurrencyDigits = 2;

const QString TotalCaption = QStringLiteral("Итого");
const QString ExcelFilter = QStringLiteral("Книга Excel (*.xlsx)|*.xlsx");

// Restores the cursor on each way out of the scope, a thrown exception included. Qt stacks
// override cursors, so each set needs one restore; a copy would restore twice.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Thousands grouping and the decimals in the file's own neutral notation, which the
// spreadsheet program shows with its own separators.
QString DataNumberFormat() {
    // With 2 digits this gives "#,##0.00"; with 0 digits the point is dropped too.
    return QStringLiteral("#,##0") +
           (ExportCurrencyDigits > 0 ? QStringLiteral(".") + QString(ExportCurrencyDigits, QLatin1Char('0'))
                                     : QString());
}

} // namespace

void TQzDcube::DoExportToExcel() {
    if (YesNoMsg(QStringLiteral("Выполнить экспорт данных сводной таблицы в Excel?"))) ExportToExcel();
}

void TQzDcube::ExportToExcel() {
    const TPivotCube& cube = Cube();
    // Tested before the prompt, so that nobody picks a file name in vain. ExportToExcelFile tests
    // again with the depth of the rows it visits.
    if (cube.ColCount() + cube.MaxRowDepth() > MaxExportColumns) {
        ErrorMsg(QStringLiteral("Представление содержит больше колонок, чем может обработать MS Excel"));
        return;
    }
    TQzFilePrompt prompt{QString(), ExcelFilter, QStringLiteral("xlsx"), QString()};
    if (!QzFileDialogs().PromptSave(prompt, this)) return;
    if (ExportToExcelFile(prompt.FileName)) QzFileDialogs().OpenDocument(prompt.FileName);
}

bool TQzDcube::ExportToExcelFile(const QString& fileName) {
    const TPivotCube& cube = Cube();
    int rd = 0;
    for (int r = 0; r < cube.RowCount(); r = cube.NextRow(r))
        rd = std::max(rd, cube.RowDepth(r));
    int cd = 0;
    for (int c = 0; c < cube.ColCount(); c = cube.NextCol(c))
        cd = std::max(cd, cube.ColDepth(c));
    const int d = cube.VisibleDataCount();
    const bool m = d > 1;
    // One heading row is kept even without column levels, to carry the data caption.
    const int h = cd > 0 ? cd : 1;
    const int width = cube.ColCount() + rd;
    if (width > MaxExportColumns) {
        ErrorMsg(QStringLiteral("Представление содержит больше колонок, чем может обработать MS Excel"));
        return false;
    }
    // Set after the width test, so that the error message appears under the normal cursor.
    const TWaitCursor wait;
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet();

    // The row fields' captions head the row heading columns.
    for (int i = 0; i < cube.FieldCount(TPivotOrientation::Row) && i < rd; ++i)
        sheet.SetText(h - 1, i, cube.Field(TPivotOrientation::Row, i)->Caption());

    const TPivotField* firstData = d > 0 ? cube.VisibleDataField(0) : cube.Field(TPivotOrientation::Data, 0);
    std::vector<int> cols;
    for (int c = 0; c < cube.ColCount(); c = cube.NextCol(c))
        cols.push_back(c);
    // With several data fields the cube's columns cycle through them: for d = 2, columns 0, 1, 2,
    // 3 belong to fields 0, 1, 0, 1. Levels before a column's depth show its headings; the rest
    // show the data caption.
    for (int n = 1; n <= h; ++n)
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const int c = cols[k];
            const int depth = cube.ColDepth(c);
            QString text;
            if (m)
                text = n < depth ? cube.ColHeading(c, n) : cube.VisibleDataField(c % d)->Caption();
            else if (cd < 1)
                text = firstData ? firstData->Caption() : QString();
            else
                // A total column is named on the levels below its own as well, as total rows are.
                text = cube.ColHeading(c, std::min(n, depth));
            sheet.SetText(n - 1, rd + int(k), text);
        }
    sheet.FormatRange(0, 0, h - 1, width - 1, [](TXlsxCellFormat& f) { f.Bold = true; });

    const QString numberFormat = DataNumberFormat();
    int k = 0;
    for (int r = 0; r < cube.RowCount(); r = cube.NextRow(r), ++k) {
        const int row = h + k;
        const int depth = cube.RowDepth(r);
        bool total = cube.IsTotalRow(r);
        for (int j = 1; j <= rd; ++j) {
            // A row shallower than rd repeats its last heading: depth 1 with rd 3 writes heading 1
            // three times.
            const QString text = cube.RowHeading(r, std::min(j, depth));
            sheet.SetText(row, j - 1, text);
            total = total || text == TotalCaption;
        }
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Variant value = cube.DataValue(r, cols[i]);
            const int col = rd + int(i);
            // An empty value leaves the cell blank instead of showing 0.
            if (!value.IsEmptyOrNull()) sheet.SetNumber(row, col, value.ToDouble());
            sheet.Format(row, col).NumberFormat = numberFormat;
        }
        if (total) sheet.FormatRange(row, 0, row, width - 1, [](TXlsxCellFormat& f) { f.Bold = true; });
    }
    // k now equals the number of rows written, so h + k - 1 is the last sheet row.
    if (width > 0) sheet.FormatRange(0, 0, h + k - 1, width - 1, [](TXlsxCellFormat& f) { f.Border = true; });
    sheet.AutoFitColumns();
    book.SaveToFile(fileName);
    return true;
}
