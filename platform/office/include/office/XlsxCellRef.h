#pragma once
// Cell and area addresses of a workbook in A1 form: "B12", "$B$12", "A1:C10", "'Лист 1'!$A$1:$C$10".
// Rows and columns count from 0 here, from 1 in the texts.

#include <QString>
#include <QStringView>
#include <optional>

struct TXlsxCellPos {
    int Row = 0;
    int Col = 0;
    bool operator==(const TXlsxCellPos&) const = default;
};

// An area of one sheet, ends included; Sheet is the sheet's name, empty when the text named none.
struct TXlsxAreaRef {
    QString Sheet;
    TXlsxCellPos First;
    TXlsxCellPos Last;
    bool operator==(const TXlsxAreaRef&) const = default;
};

// "B12" or "$B$12"; nothing for any other text or a cell outside the sheet.
std::optional<TXlsxCellPos> ParseCellRef(QStringView text);
// "B12" (no dollars).
QString CellRefText(int row, int col);
// A column's letters: 0 -> "A", 26 -> "AA".
QString ColumnLetters(int col);
// A cell or an area, with or without its sheet; the ends are put in order.
std::optional<TXlsxAreaRef> ParseAreaRef(QStringView text);
// The text of an area with its sheet, quoted when needed, with absolute ends: "'Лист 1'!$A$1:$C$2".
QString AreaRefText(const TXlsxAreaRef& area);
