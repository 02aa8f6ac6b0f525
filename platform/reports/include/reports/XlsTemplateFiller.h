#pragma once
// The spreadsheet report: a workbook template filled from datasets and parameters and saved as a
// new workbook, everything else of the template kept (formats, widths, merged cells, pictures,
// other sheets; platform/office's TXlsxPatcher does the writing).
//
// Template cells. "#Alias.Field" names a field of the data source of that alias, "#Params.Name"
// a report parameter; names are letters, digits and "_", matched ignoring case. A cell that is
// one reference alone takes the value with its type (a number stays a number, a date a date);
// references inside a longer text are replaced by the values' texts. A value is always written
// as a value: a text beginning with "=" stays a text, never a formula; a text value of a cell of
// one reference that begins with an apostrophe loses it, which marks a text as when typed into
// the spreadsheet program (the parameter "ParamsList" begins so). A "#" that names no
// source and not "Params" is left as written.
//
// Data sources. Each has a dataset, an alias and a range: a defined name or an area of the start
// sheet ("Orders_Range", "A3:D3"), whose rows are the source's band, written once per record of
// the dataset, from the first. A source with a master alias is a detail: its band lies inside the
// master's and is written again for every master record, over the records the detail dataset
// shows then (master-detail is the datasets' own: a detail client dataset follows its master). A
// band whose dataset has no record is written once, its field references left empty. Rows below
// a band move down by what it grew; formula texts are not rewritten (the spreadsheet program
// recalculates them on opening). A source without a range has no band: its references take the
// dataset's first record.
//
// Several sheets. With a multi-sheet alias, the start sheet is written once per record of that
// source, each a sheet of its own named by the record's multi-sheet field (made unique, and cut
// to what a sheet name takes); the start sheet itself holds the first record.
//
// Macros of the template are never run; the names of those to run before and after filling are
// kept by the report component but not acted on.

#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TDataSet;

struct TxlFillSource {
    TDataSet* DataSet = nullptr; // not owned; opened by the caller
    QString Alias;
    QString Range;       // empty: no band
    QString MasterAlias; // empty: a band of its own
};

class TxlTemplateFiller {
public:
    // The workbook template (.xlsx) read when filling.
    QString TemplateFile;
    // 0 for the first sheet.
    int StartSheet = 0;
    QString MultiSheetAlias;
    QString MultiSheetField;
    std::vector<TxlFillSource> Sources;
    // Report parameters in order (names ignoring case; the first of a name counts).
    std::vector<std::pair<QString, Variant>> Params;
    // Called after each record of a band with the number of output rows so far.
    std::function<void(int rows)> OnProgress;

    // Fills the template and writes the result to `outputFile`. EReportError for a setting that
    // does not fit the template ("Область %s источника %s не найдена", a detail band outside its
    // master's, an unknown field or parameter, an alias used twice or "Params"); the template's
    // own EXlsxError when it cannot be read or the result cannot be written.
    void FillTo(const QString& outputFile) const;
};
