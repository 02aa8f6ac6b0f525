#pragma once
// Reads back what tests need from an .xlsx file: per sheet the cells (value, bold, number format,
// borders), through the zip archive and the sheet, string and style XML.

#include <QString>
#include <map>
#include <utility>
#include <vector>

struct TXlsxProbeCell {
    QString Text; // the shared or inline text; a number's text as stored
    bool IsNumber = false;
    double Number = 0.0;
    bool Bold = false;
    bool Border = false;
    QString NumberFormat;
};

struct TXlsxProbeSheet {
    QString Name;
    std::map<std::pair<int, int>, TXlsxProbeCell> Cells; // 0-based row, column
    std::map<int, double> Widths;                        // 0-based column

    const TXlsxProbeCell* Cell(int row, int col) const;
    // The text of a cell, or "" for none.
    QString Text(int row, int col) const;
};

// Throws std::runtime_error when the file is no readable workbook.
std::vector<TXlsxProbeSheet> ReadXlsx(const QString& fileName);
