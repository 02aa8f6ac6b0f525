#pragma once
// The rows of a read-only window's dataset saved as a file, one column per shown grid column, in
// the grid's column order, headed by the column captions:
//
//   format   file                            values
//   xlsx     a workbook, one sheet           numbers as numbers, everything else as its text
//   html     a table (UTF-8)                 texts with < > & " escaped
//   xml      <ROWDATA><ROW FIELD="..."/>     attributes named by the fields, values as texts
//   csv      ";" separated, UTF-8 with BOM   a text holding ; " or a line break is quoted, its
//                                            quotes doubled
//
// Every record of the dataset is written, from its first, and the cursor comes back where it was.
// The file appears whole or not at all: a failure raises EGridExportError naming the file and the
// reason, and leaves an older file of that name as it was.

#include <variant/Exceptions.h>

#include <QString>
#include <vector>

class QWidget;
class TDataSet;
class TQzDBGrid;

enum TGridExportFormat { gefXlsx, gefHtml, gefXml, gefCsv };

struct TGridExportColumn {
    QString FieldName;
    QString Caption;
};

class EGridExportError : public Exception {
public:
    using Exception::Exception;
};

inline const QString RSGridExportFailed = QStringLiteral("Не удалось сохранить таблицу в файл %1:\n%2");
// The save dialog's filter; its index (from 1) gives the format, in the order of TGridExportFormat.
inline const QString GridExportFilter =
    QStringLiteral("Excel (*.xlsx)|*.xlsx|HTML (*.html)|*.html|XML (*.xml)|*.xml|CSV (*.csv)|*.csv");
TGridExportFormat GridExportFormatOfIndex(int filterIndex);
QString GridExportExtension(TGridExportFormat format);

// The grid's shown columns that are bound to a field of the dataset, in order.
std::vector<TGridExportColumn> GridExportColumns(const TQzDBGrid& grid, const TDataSet& dataSet);
// The rows as an HTML document with `title` above the table (also what printing shows).
QString GridExportHtml(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns,
                       const QString& title);
void ExportDataSet(TDataSet& dataSet, const std::vector<TGridExportColumn>& columns, TGridExportFormat format,
                   const QString& fileName);
// The grid's rows saved as `fileName`; a failure is logged and shown to the user under the
// window's `title`, and gives false.
bool SaveGridRows(const TQzDBGrid& grid, TDataSet& dataSet, TGridExportFormat format, const QString& fileName,
                  const QString& title);
// The save dialog captioned `promptTitle`, offering the window's `title` as the file name, then
// SaveGridRows in the format the user chose; false when the user cancelled or the save failed.
bool PromptSaveGridRows(QWidget* parent, const TQzDBGrid& grid, TDataSet& dataSet, const QString& title,
                        const QString& promptTitle);
// The grid's rows printed as that document, after the print dialog, or shown in the print
// preview ("Предварительный просмотр") first.
void PrintGridRows(QWidget* parent, const TQzDBGrid& grid, TDataSet& dataSet, const QString& title,
                   bool preview);
