// Workbooks of the older binary format, read through libfreexl into the same model as .xlsx.

#include "office/XlsxBook.h"

#include "OfficeLog.h"

#include "XlsxParts.h"
#include "ZipPackage.h"

#include <freexl.h>

#include <QFile>
#include <cmath>
#include <memory>

namespace {

// Lets a unique_ptr close the library's handle on every way out of ReadXlsBook, its many throws
// included.
struct FreeXlCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};

// The most cells of one sheet read: a damaged sheet may claim the whole of the format's grid.
constexpr quint64 MaxXlsCells = 4u * 1024 * 1024;

QString FreeXlError(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("файл не найден");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("недостаточно памяти");
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("кодировка файла не поддерживается");
    default: return QStringLiteral("файл повреждён (код %1)").arg(code);
    }
}

} // namespace

// A head shorter than the signature does not match.
bool IsXlsFile(const QByteArray& head) {
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return head.startsWith(signature);
}

TXlsxBook ReadXlsBook(const QString& fileName) {
    // Only builds the error, the caller throws it; on the way ErrorFileName logs the whole path.
    const auto fail = [&](const QString& why) {
        return EXlsxError(QStringLiteral("Не удалось прочитать книгу Excel %1: %2")
                              .arg(ErrorFileName(fileName, QStringLiteral("workbook not read:")), why));
    };
    // Tested before the library reads anything. A missing file has size 0 here and is reported by
    // freexl_open.
    if (QFile(fileName).size() > TZipPackage::MaxTotalSize) throw fail(QStringLiteral("файл слишком велик"));
    const void* raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(fileName).constData(), &raw);
    // Takes the handle before the result is checked, so one left by a failed open is closed too; a
    // null one is ignored.
    std::unique_ptr<const void, FreeXlCloser> handle(raw);
    if (opened != FREEXL_OK) throw fail(FreeXlError(opened));
    unsigned int sheetCount = 0;
    if (const int rc = freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheetCount); rc != FREEXL_OK)
        throw fail(FreeXlError(rc));
    if (sheetCount > unsigned(TXlsxBook::MaxSheets)) throw fail(QStringLiteral("слишком много листов"));
    TXlsxBook book = EmptyXlsxBook(fileName);
    for (unsigned short i = 0; i < sheetCount; ++i) {
        TXlsxSheetData sheet;
        const char* name = nullptr;
        if (const int rc = freexl_get_worksheet_name(raw, i, &name); rc != FREEXL_OK) throw fail(FreeXlError(rc));
        sheet.name = QString::fromUtf8(name ? name : "");
        unsigned int rows = 0;
        unsigned short cols = 0;
        // The library answers the calls for dimensions and cells from the active sheet, so this
        // has to come before them.
        if (const int rc = freexl_select_active_worksheet(raw, i); rc != FREEXL_OK) throw fail(FreeXlError(rc));
        if (const int rc = freexl_worksheet_dimensions(raw, &rows, &cols); rc != FREEXL_OK) throw fail(FreeXlError(rc));
        // Multiplied in 64 bits so the product cannot wrap. 65536 rows by 64 columns are exactly
        // the limit of 4194304 cells and pass; 65 columns do not.
        if (quint64(rows) * cols > MaxXlsCells) throw fail(QStringLiteral("лист %1 слишком велик").arg(sheet.name));
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue value;
                if (const int rc = freexl_get_cell_value(raw, r, c, &value); rc != FREEXL_OK) throw fail(FreeXlError(rc));
                TXlsxCell cell;
                switch (value.type) {
                case FREEXL_CELL_INT: cell.value = TXlsxValue::OfNumber(value.value.int_value); break;
                case FREEXL_CELL_DOUBLE: cell.value = TXlsxValue::OfNumber(value.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.value = TXlsxValue::OfText(QString::fromUtf8(value.value.text_value ? value.value.text_value : ""));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    // The library gives dates as ISO texts ("2026-12-15", "10:30:00").
                    QString text = QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
                    // Puts the ISO separator in place of the space: "2026-12-15 10:30:00" becomes
                    // "2026-12-15T10:30:00".
                    if (value.type == FREEXL_CELL_DATETIME) text.replace(u' ', u'T');
                    const double serial = IsoDateToSerial(text);
                    // A date that cannot be converted stays as its text, so the cell's content is
                    // not lost.
                    if (std::isnan(serial)) cell.value = TXlsxValue::OfText(text);
                    else {
                        cell.value = TXlsxValue::OfNumber(serial);
                        // The serial is a plain number; this flag is what tells it from one.
                        cell.isDate = true;
                    }
                    break;
                }
                // Continues the column loop, passing over the emplace below, so `sheet.cells`
                // holds only cells with a value.
                default: continue; // an empty cell
                }
                // Keyed by row and column counted from 0, as the library counts them.
                sheet.cells.emplace(std::make_pair(int(r), int(c)), std::move(cell));
            }
        // A sheet joins the book only once it is read in full; a failure in a later one throws and
        // no partial book is returned.
        AddXlsxSheet(book, std::move(sheet));
    }
    return book;
}
