#pragma once
// The spreadsheet layer that stands in for office automation: a workbook of sheets whose cells
// hold numbers or texts with a format each (bold font, number format, fill, thin borders), with
// column widths, saved as an .xlsx file.
//
// Sheets collect their cells in memory and the whole workbook is written at SaveToFile, so that
// formats can be put on cells before or after their values, as office automation allows. Rows
// and columns count from 0.

#include "office/OfficeErrors.h"

#include <QColor>
#include <QString>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct TXlsxCellFormat {
    bool Bold = false;
    QString NumberFormat; // an Excel format code ("#,##0.00"); empty: General
    QColor Fill;          // a solid background; invalid: none
    bool Border = false;  // thin lines on all four sides

    bool operator==(const TXlsxCellFormat&) const = default;
};

class TXlsxWorksheet {
public:
    // The largest sheet the file format takes.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxCols = 16384;

    explicit TXlsxWorksheet(QString name) : m_name(std::move(name)) {}

    const QString& Name() const noexcept { return m_name; }

    void SetNumber(int row, int col, double value);
    void SetText(int row, int col, const QString& text);
    // The cell's format, for reading or changing; the cell is made when it has none.
    TXlsxCellFormat& Format(int row, int col);
    // Changes the format of every cell of a range (ends included) through `change`.
    template <class F> void FormatRange(int firstRow, int firstCol, int lastRow, int lastCol, F change) {
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                change(Format(r, c));
    }
    // Width in characters of the default font.
    void SetColumnWidth(int col, double width);
    // Widths that fit the longest text or number of each column that has cells.
    void AutoFitColumns();

    struct Cell {
        enum Kind { Blank, Number, Text } kind = Blank;
        double number = 0.0;
        QString text;
        TXlsxCellFormat format;
    };
    const std::map<std::pair<int, int>, Cell>& Cells() const noexcept { return m_cells; }
    const std::map<int, double>& ColumnWidths() const noexcept { return m_widths; }

private:
    Cell& At(int row, int col);

    QString m_name;
    std::map<std::pair<int, int>, Cell> m_cells;
    std::map<int, double> m_widths;
};

class TXlsxWorkbook {
public:
    TXlsxWorkbook();
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    // A new sheet at the end; an empty name becomes "Лист<n>".
    TXlsxWorksheet& AddSheet(const QString& name = QString());
    int SheetCount() const noexcept { return int(m_sheets.size()); }
    TXlsxWorksheet& Sheet(int index) const;
    // A name of the workbook for a cell or an area ("'Прайс-лист'!$B$2", "Лист1!$A$4:$D$20");
    // EXlsxError "Неверное имя %s" for a name the format does not take (a cell address among
    // them), "Неверная область %s имени %s" for no address of a cell or an area.
    void DefineName(const QString& name, const QString& area);

    // Writes the workbook (created or overwritten); EXlsxError
    // "Не удалось записать книгу Excel %s: %s" when it cannot be written.
    void SaveToFile(const QString& fileName) const;

private:
    std::vector<std::unique_ptr<TXlsxWorksheet>> m_sheets;
    std::vector<std::pair<QString, QString>> m_names;
};
