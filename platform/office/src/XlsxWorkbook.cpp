/*
 * Gathers a workbook's cells, column widths and defined names in memory and hands them to
 * libxlsxwriter when the book is saved. Values and formats reach a cell through At, which checks
 * the place and makes the cell if it is missing, so values and formats may be set in either order.
 * Nothing touches the disk before SaveToFile, which replays the sheets in the order they were
 * added, then the names, and at last puts the finished file in place of the old one. Failures
 * surface as EXlsxError.
 */
#include "office/XlsxWorkbook.h"

#include "OfficeLog.h"

#include "office/XlsxCellRef.h"

#include "ZipPackage.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

namespace {

// Places count from 0 in the code and from 1 in the message: row 0, column -1 is reported as (1,
// 0).
void CheckCell(int row, int col) {
    if (row < 0 || row >= TXlsxWorksheet::MaxRows || col < 0 || col >= TXlsxWorksheet::MaxCols)
        throw EXlsxError(QStringLiteral("Ячейка (%1, %2) вне листа Excel").arg(row + 1).arg(col + 1));
}

// Used for measuring widths only, not for what is written: 1234.5 gives "1234.50", and from 1e15
// on the decimals are dropped.
QString NumberText(double value) {
    return QString::number(value, 'f', std::abs(value) < 1e15 ? 2 : 0);
}

// Formats made once per distinct cell format of the workbook.
class TFormatCache {
public:
    explicit TFormatCache(lxw_workbook* book) : m_book(book) {}
    // A default format answers null, which libxlsxwriter takes as no format. The formats made here
    // belong to the book and are freed by workbook_close, so none may be used after it.
    lxw_format* Get(const TXlsxCellFormat& f) {
        if (f == TXlsxCellFormat()) return nullptr;
        for (const auto& [key, format] : m_formats)
            if (key == f) return format;
        lxw_format* format = workbook_add_format(m_book);
        if (f.Bold) format_set_bold(format);
        if (!f.NumberFormat.isEmpty()) format_set_num_format(format, f.NumberFormat.toUtf8().constData());
        if (f.Fill.isValid()) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            // QColor's rgb() holds alpha in its top byte; the mask leaves the 0xRRGGBB that
            // libxlsxwriter expects.
            format_set_bg_color(format, lxw_color_t(f.Fill.rgb() & 0xFFFFFFu));
        }
        if (f.Border) format_set_border(format, LXW_BORDER_THIN);
        m_formats.emplace_back(f, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::vector<std::pair<TXlsxCellFormat, lxw_format*>> m_formats;
};

} // namespace

TXlsxWorksheet::Cell& TXlsxWorksheet::At(int row, int col) {
    CheckCell(row, col);
    // Indexing makes the cell when it is missing, so even asking for a format alone leaves an
    // entry for SaveToFile to visit.
    return m_cells[{row, col}];
}

void TXlsxWorksheet::SetNumber(int row, int col, double value) {
    Cell& cell = At(row, col);
    // NaN and infinity have no number form in a sheet, so such a cell becomes blank but keeps its
    // format.
    cell.kind = std::isfinite(value) ? Cell::Number : Cell::Blank;
    cell.number = value;
    cell.text.clear();
}

void TXlsxWorksheet::SetText(int row, int col, const QString& text) {
    Cell& cell = At(row, col);
    cell.kind = text.isEmpty() ? Cell::Blank : Cell::Text;
    cell.text = text;
}

TXlsxCellFormat& TXlsxWorksheet::Format(int row, int col) {
    return At(row, col).format;
}

void TXlsxWorksheet::SetColumnWidth(int col, double width) {
    // Row 0 is within the sheet, so only the column is really tested.
    CheckCell(0, col);
    m_widths[col] = std::clamp(width, 0.0, 255.0);
}

void TXlsxWorksheet::AutoFitColumns() {
    std::map<int, int> longest;
    for (const auto& [place, cell] : m_cells) {
        int length = 0;
        if (cell.kind == Cell::Text) length = int(cell.text.size());
        // The number format is not applied when measuring; two characters are added for it. 1234.5
        // counts 7 + 2 = 9 and ends as a width of 11.
        if (cell.kind == Cell::Number) length = int(NumberText(cell.number).size()) + 2;
        int& l = longest[place.second];
        l = std::max(l, length);
    }
    // Replaces widths set earlier for columns that have cells and leaves the other columns alone.
    // A column of blanks only has length 0 and gets the minimum, 8.43.
    for (const auto& [col, length] : longest)
        m_widths[col] = std::clamp(length + 2.0, 8.43, 255.0);
}

TXlsxWorkbook::TXlsxWorkbook() = default;
TXlsxWorkbook::~TXlsxWorkbook() = default;

TXlsxWorksheet& TXlsxWorkbook::AddSheet(const QString& name) {
    const QString sheetName = name.isEmpty() ? QStringLiteral("Лист%1").arg(m_sheets.size() + 1) : name;
    // Sheets are held by pointer, so a reference returned earlier stays good when the list grows.
    m_sheets.push_back(std::make_unique<TXlsxWorksheet>(sheetName));
    return *m_sheets.back();
}

TXlsxWorksheet& TXlsxWorkbook::Sheet(int index) const {
    if (index < 0 || index >= SheetCount())
        throw EXlsxError(QStringLiteral("Лист %1 не найден").arg(index + 1));
    return *m_sheets[std::size_t(index)];
}

void TXlsxWorkbook::DefineName(const QString& name, const QString& area) {
    // A name begins with a letter or "_", goes on with letters, digits, "_" and ".", and is
    // no cell address (which the spreadsheet program would read instead).
    static const QRegularExpression valid(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.]{0,254}$"));
    // Catches row-and-column notation such as "R", "RC" or "R2C3"; a name like "Rate" passes.
    static const QRegularExpression rowColumn(QStringLiteral("^[RrCc]$|^[Rr]\\d*[Cc]\\d*$"));
    if (!valid.match(name).hasMatch() || ParseCellRef(name) || rowColumn.match(name).hasMatch())
        throw EXlsxError(QStringLiteral("Неверное имя %1").arg(name));
    if (!ParseAreaRef(area)) throw EXlsxError(QStringLiteral("Неверная область %1 имени %2").arg(area, name));
    m_names.emplace_back(name, area);
}

void TXlsxWorkbook::SaveToFile(const QString& fileName) const {
    const auto fail = [&](const QString& why) {
        return EXlsxError(QStringLiteral("Не удалось записать книгу Excel %1: %2")
                              .arg(ErrorFileName(fileName, QStringLiteral("workbook not written:")), why));
    };
    // The book is written beside the file under a temporary name that then takes the file's place:
    // a save that fails on the way leaves the old file as it was.
    QTemporaryFile temp(fileName + QStringLiteral(".XXXXXX"));
    if (!temp.open()) throw fail(temp.errorString());
    // The file stays on disk under its name after closing; libxlsxwriter opens it again by path.
    temp.close();
    const QByteArray path = QFile::encodeName(temp.fileName());
    lxw_workbook* book = workbook_new(path.constData());
    if (!book) throw fail(QStringLiteral("файл не создаётся"));
    TFormatCache formats(book);
    // The book must be closed on each way out, since that is what frees it; the temporary file is
    // then removed by `temp`.
    const auto check = [&](lxw_error error) {
        if (error == LXW_NO_ERROR) return;
        const QString why = QString::fromUtf8(lxw_strerror(error));
        workbook_close(book);
        throw fail(why);
    };
    for (const auto& sheet : m_sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet->Name().toUtf8().constData());
        if (!ws) check(LXW_ERROR_SHEETNAME_ALREADY_USED);
        for (const auto& [col, width] : sheet->ColumnWidths())
            check(worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width, nullptr));
        for (const auto& [place, cell] : sheet->Cells()) {
            lxw_format* format = formats.Get(cell.format);
            const auto row = lxw_row_t(place.first);
            const auto col = lxw_col_t(place.second);
            switch (cell.kind) {
            case TXlsxWorksheet::Cell::Number:
                check(worksheet_write_number(ws, row, col, cell.number, format));
                break;
            case TXlsxWorksheet::Cell::Text:
                check(worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), format));
                break;
            // A blank cell is worth writing only for its format.
            case TXlsxWorksheet::Cell::Blank:
                if (format) check(worksheet_write_blank(ws, row, col, format));
                break;
            }
        }
    }
    for (const auto& [name, area] : m_names)
        check(workbook_define_name(book, name.toUtf8().constData(), (u'=' + area).toUtf8().constData()));
    // Not passed to `check`: the book is freed by this call even when it fails, and closing it
    // twice would free it twice.
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) throw fail(QString::fromUtf8(lxw_strerror(error)));
    const QString why = ReplaceFileWithWritten(temp.fileName(), fileName);
    if (!why.isEmpty()) throw fail(why);
    // The rename has moved the file away, so there is nothing left to remove; on the throws above
    // removal is still on.
    temp.setAutoRemove(false);
}
