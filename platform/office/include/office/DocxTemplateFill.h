#pragma once
// Filling a Word template with the rows of a dataset and the values of parameters, as the
// document export does it: marks "###<name>&" (split across runs or not, case ignored).
//
// A field's mark found first in the table to fill names the cell its value goes to, and that
// cell's row is the template row: it gets one row of the table per record, each new row a copy of
// its format put before the row filled last, so that the rows end in the order given. Parameter
// marks are replaced everywhere in one pass from left to right; a value is never searched again,
// so one holding its own mark (or another's) is inserted once and the scan goes on after it.

#include "office/DocxDocument.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct TDocxTemplateData {
    int table = 0;      // number of the template's table to fill; 0: no table
    QStringList fields; // the dataset's field names, in field order
    // Texts of the fields (in the order of `fields`) of each record, top to bottom. With no
    // records the cells of the marks are cleared.
    std::vector<QStringList> records;
    // Parameter names and texts, in order; the first of a name (case ignored) counts.
    std::vector<std::pair<QString, QString>> params;
};

struct TDocxTemplateResult {
    int fieldCells = 0;    // fields whose mark was found in the table
    int rowsWritten = 0;   // table rows filled
    int marksReplaced = 0; // parameter marks replaced
};

TDocxTemplateResult FillDocxTemplate(TDocxDocument& doc, const TDocxTemplateData& data);

// The records of a dataset of `recordCount` records that the export writes, top to bottom: with
// no selected grid rows every record in order; with one selected row that record and those
// before it, in order; with several selected rows those rows in the reverse of the order they
// were selected in (the first selected ends at the bottom). Selected rows outside the dataset are
// left out.
std::vector<int> DocExportRecordOrder(int recordCount, const std::vector<int>& selectedRows);
