/*
 * Writes a dataset's rows, for the visible columns of a grid, as an Excel workbook, HTML, XML or
 * CSV, and prints them by way of the HTML form. Saving runs from the file prompt through
 * SaveGridRows, which turns an Exception into a message and a false result, to ExportDataSet,
 * which picks the writer and rewords its errors. The writers match columns to fields once and then
 * walk the dataset's own cursor with ForEachRecord, which puts it back afterwards.
 */
#include "formrun/GridExport.h"

#include "FormRunLog.h"

#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <office/XlsxWorkbook.h>

#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamWriter>
#include <variant/SaveFileCommit.h>

namespace {

bool IsNumber(const TField& field) {
    const TFieldType type = field.DataType();
    return IsIntegerFieldType(type) || type == TFieldType::ftFloat || type == TFieldType::ftCurrency ||
           type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
}

QString HtmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Quotes a cell only if it holds the separator, a quote or a line break, and doubles the quotes
// inside: a;"b" becomes "a;""b""".
QString CsvCell(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The fields of the columns (nullptr for a column whose field went).
std::vector<TField*> FieldsOf(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns) {
    // A missing field keeps its place as nullptr, so one index serves both this list and the
    // columns.
    std::vector<TField*> fields;
    for (const TGridExportColumn& column : columns)
        fields.push_back(dataSet.FindField(column.FieldName));
    return fields;
}

// Calls `row` for every record, the cursor and the controls restored afterwards.
template <class F> void ForEachRecord(TDataSet& dataSet, F row) {
    const TBookmark place = dataSet.Bookmark();
    // Attached controls would otherwise follow the cursor through the whole walk. Each way out of
    // this function has to enable them again.
    dataSet.DisableControls();
    try {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            row();
    } catch (...) {
        // A throwing row callback gets the same restoring as a normal end, and the exception then
        // travels on to the caller.
        if (dataSet.BookmarkValid(place)) dataSet.GotoBookmark(place);
        dataSet.EnableControls();
        throw;
    }
    if (dataSet.BookmarkValid(place)) dataSet.GotoBookmark(place);
    dataSet.EnableControls();
}

QString TextOf(const TField* field) {
    return field ? field->AsString() : QString();
}

QByteArray TextFile(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns,
                    TGridExportFormat format) {
    const std::vector<TField*> fields = FieldsOf(dataSet, columns);
    QString text;
    if (format == gefCsv) {
        QStringList header;
        for (const TGridExportColumn& column : columns)
            header << CsvCell(column.Caption);
        // The leading U+FEFF becomes the bytes EF BB BF in UTF-8, the mark by which Excel
        // recognises the encoding of a CSV file.
        text = QChar(0xFEFF) + header.join(u';') + QStringLiteral("\r\n");
        ForEachRecord(dataSet, [&] {
            QStringList cells;
            for (const TField* field : fields)
                cells << CsvCell(TextOf(field));
            text += cells.join(u';') + QStringLiteral("\r\n");
        });
        return text.toUtf8();
    }
    // The empty title leaves out the heading. GridExportHtml looks up the fields again for itself.
    if (format == gefHtml) return GridExportHtml(dataSet, columns, QString()).toUtf8();
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("DATAPACKET"));
    xml.writeStartElement(QStringLiteral("METADATA"));
    for (const TGridExportColumn& column : columns) {
        xml.writeEmptyElement(QStringLiteral("FIELD"));
        xml.writeAttribute(QStringLiteral("attrname"), column.FieldName);
        xml.writeAttribute(QStringLiteral("caption"), column.Caption);
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("ROWDATA"));
    ForEachRecord(dataSet, [&] {
        // Attributes written after this call still belong to the ROW element, which stays open
        // until the next element starts or ends.
        xml.writeEmptyElement(QStringLiteral("ROW"));
        // A null value gets no attribute at all, while an empty string gets an empty one, so the
        // two stay distinct in the file.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i] && !fields[i]->IsNull())
                xml.writeAttribute(columns[i].FieldName, fields[i]->AsString());
    });
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

void WriteWorkbook(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns,
                   const QString& fileName) {
    const std::vector<TField*> fields = FieldsOf(dataSet, columns);
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        sheet.SetText(0, int(c), columns[c].Caption);
        sheet.Format(0, int(c)).Bold = true;
    }
    int row = 1;
    ForEachRecord(dataSet, [&] {
        // The captions take row 0, so records start at row 1. With a limit of 100 rows, 99 records
        // would fit and the next one would throw, before the target file has been touched.
        if (row >= TXlsxWorksheet::MaxRows)
            throw EGridExportError(QStringLiteral("Слишком много строк для листа Excel"));
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const TField* field = fields[c];
            // Null values and missing fields leave their cell unset, so a null number does not
            // turn into 0.
            if (!field || field->IsNull()) continue;
            if (IsNumber(*field))
                sheet.SetNumber(row, int(c), field->AsFloat());
            else
                sheet.SetText(row, int(c), field->AsString());
        }
        ++row;
    });
    sheet.AutoFitColumns();
    // Written beside the target first, so that a failure leaves the old file whole.
    const QFileInfo target(fileName);
    // Working in the target's own folder keeps the later rename on the same volume. The temporary
    // folder is removed when work goes out of scope, also after an exception.
    QTemporaryDir work(target.absolutePath() + QStringLiteral("/.export-XXXXXX"));
    if (!work.isValid()) throw EGridExportError(work.errorString());
    const QString written = work.filePath(QStringLiteral("book.xlsx"));
    book.SaveToFile(written);
    // QFile::rename does not replace an existing file, so the old one has to be removed first.
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        throw EGridExportError(QStringLiteral("Файл занят или защищен от записи"));
    if (!QFile::rename(written, fileName))
        throw EGridExportError(QStringLiteral("Не удалось переименовать файл"));
}

} // namespace

// Builds the whole page in memory for both the HTML export and printing. Captions, values and the
// title are escaped, so a value such as a<b shows up as text instead of opening a tag. An empty
// title leaves out the heading above the table.
QString GridExportHtml(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns,
                       const QString& title) {
    const std::vector<TField*> fields = FieldsOf(dataSet, columns);
    QString text = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   HtmlEscaped(title) + QStringLiteral("</title></head><body>\n");
    if (!title.isEmpty()) text += QStringLiteral("<h3>") + HtmlEscaped(title) + QStringLiteral("</h3>\n");
    text += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const TGridExportColumn& column : columns)
        text += QStringLiteral("<th>") + HtmlEscaped(column.Caption) + QStringLiteral("</th>");
    text += QStringLiteral("</tr>\n");
    ForEachRecord(dataSet, [&] {
        text += QStringLiteral("<tr>");
        // A missing field still gets an empty cell, which keeps the cells after it under their own
        // captions.
        for (const TField* field : fields)
            text += QStringLiteral("<td>") + HtmlEscaped(TextOf(field)) + QStringLiteral("</td>");
        text += QStringLiteral("</tr>\n");
    });
    return text + QStringLiteral("</table>\n</body></html>\n");
}

// Maps the position of the filter chosen in the save dialog to a format. Index 3 gives XML, for
// example, while 1 and any index not listed fall back to the workbook. The cases must follow the
// order of the entries in GridExportFilter.
TGridExportFormat GridExportFormatOfIndex(int filterIndex) {
    switch (filterIndex) {
    case 2:
        return gefHtml;
    case 3:
        return gefXml;
    case 4:
        return gefCsv;
    default:
        return gefXlsx;
    }
}

QString GridExportExtension(TGridExportFormat format) {
    // Indexed by the enum's value, so the entries must keep the order of TGridExportFormat, and a
    // new format needs an entry here.
    static const char* const extensions[] = {"xlsx", "html", "xml", "csv"};
    return QString::fromLatin1(extensions[format]);
}

std::vector<TGridExportColumn> GridExportColumns(const TQzDBGrid& grid, const TDataSet& dataSet) {
    std::vector<TGridExportColumn> columns;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        const TQzDBGridColumn& column = grid.Column(i);
        // Hidden columns are left out, and so are columns whose field the dataset lacks.
        if (!column.Visible || !dataSet.FindField(column.FieldName)) continue;
        columns.push_back({column.FieldName, column.Caption.isEmpty() ? column.FieldName : column.Caption});
    }
    return columns;
}

void ExportDataSet(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns, TGridExportFormat format,
                   const QString& fileName) {
    try {
        if (format == gefXlsx) {
            WriteWorkbook(dataSet, columns, fileName);
            return;
        }
        // The text is complete before the target is opened, so an error while reading the rows
        // leaves an existing file alone.
        const QByteArray bytes = TextFile(dataSet, columns, format);
        QSaveFile file(fileName);
        if (!SaveWholeFile(file, bytes)) throw EGridExportError(file.errorString());
    } catch (const Exception& e) {
        // The user reads the file's name; its folder goes to the log.
        qCWarning(lcFormRun) << "grid rows not written to" << fileName << ":" << e.Message();
        // The two-argument arg fills both places in one pass, so a file name that itself contains
        // %2 is not mistaken for a place to fill.
        throw EGridExportError(RSGridExportFailed.arg(QFileInfo(fileName).fileName(), e.Message()));
    }
}

bool SaveGridRows(const TQzDBGrid& grid, TDataSet& dataSet, TGridExportFormat format, const QString& fileName,
                  const QString& title) {
    try {
        ExportDataSet(dataSet, GridExportColumns(grid, dataSet), format, fileName);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "rows of" << title << "not saved:" << e.Message();
        ErrorMsg(e.Message());
        return false;
    }
}

bool PromptSaveGridRows(QWidget* parent, const TQzDBGrid& grid, TDataSet& dataSet, const QString& title,
                        const QString& promptTitle) {
    TQzFilePrompt prompt;
    prompt.Title = promptTitle;
    prompt.Filter = GridExportFilter;
    // The title serves as the suggested name without its last suffix: "Sales.2.form" gives
    // "Sales.2".
    prompt.FileName = QFileInfo(title).completeBaseName();
    prompt.DefaultExt = GridExportExtension(gefXlsx);
    // A cancelled dialog returns false just as a failed save does, so callers cannot tell the two
    // apart by the result.
    if (!QzFileDialogs().PromptSave(prompt, parent)) return false;
    const TGridExportFormat format = GridExportFormatOfIndex(prompt.FilterIndex);
    // The extension follows the filter the user picked, which may differ from the default given to
    // the prompt.
    return SaveGridRows(grid, dataSet, format, QzWithDefaultExt(prompt.FileName, GridExportExtension(format)),
                        title);
}

void PrintGridRows(QWidget* parent, const TQzDBGrid& grid, TDataSet& dataSet, const QString& title,
                   bool preview) {
    QTextDocument document;
    document.setHtml(GridExportHtml(dataSet, GridExportColumns(grid, dataSet), title));
    QPrinter printer;
    printer.setDocName(title);
    if (preview) {
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
        // The preview asks for painting again whenever its page settings change. The lambda holds
        // the document by reference, which works because exec returns before the document goes out
        // of scope.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&document](QPrinter* target) { document.print(target); });
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() == QDialog::Accepted) document.print(&printer);
}
