#pragma once
// Writing values into a copy of an existing workbook: a template's cells are set, rows are
// inserted and copied, and the result is saved as a new file with everything else of the
// template kept (formats, column widths, merged cells, pictures, other sheets).
//
// Values go into the cells as they are: a text is a text even when it starts with "=", a formula
// only through SetFormula. Cells keep their format. Changed texts are stored inline in their
// cells, so the shared string table stays as it was. Formulas are recalculated when the
// spreadsheet program opens the result; formula texts are not rewritten when rows move.

#include "office/XlsxBook.h"

#include <QString>
#include <memory>

class TXlsxPatcher {
public:
    // Reads the template; EXlsxError "Не удалось прочитать книгу Excel %s: %s".
    explicit TXlsxPatcher(const QString& templateFile);
    ~TXlsxPatcher();
    TXlsxPatcher(const TXlsxPatcher&) = delete;
    TXlsxPatcher& operator=(const TXlsxPatcher&) = delete;

    // The template as it was read (rows inserted and sheets added later do not show here).
    const TXlsxBook& Template() const noexcept;
    int SheetCount() const; // the template's and the added ones

    void SetValue(int sheet, int row, int col, const TXlsxValue& value);
    void SetFormula(int sheet, int row, int col, const QString& formula); // with or without the leading "="
    // Every cell of what `address` names (TXlsxBook::Resolve, over the template's names);
    // EXlsxError "Ячейка %s не найдена" when it names nothing.
    void SetValue(const QString& address, int defaultSheet, const TXlsxValue& value);

    // Moves the rows from `beforeRow` on down by `count` empty rows; merged areas, defined names,
    // conditional formats and validations below move with them, and those across grow.
    void InsertRows(int sheet, int beforeRow, int count);
    // Copies rows firstRow..lastRow (cells with values and formats, heights, merged areas wholly
    // inside) over the rows from `toRow` on; the target rows lose what they held.
    void CopyRows(int sheet, int firstRow, int lastRow, int toRow);

    // A copy of a sheet as it stands now (cells, rows, formats, merged areas, its own defined
    // names), added after the last sheet under `name`; answers its index. EXlsxError "Неверное
    // имя листа %s" for a name the format does not take or one already used.
    int AddSheetCopy(int sheet, const QString& name);
    // The sheet shown when the result is opened.
    void SetActiveSheet(int sheet);

    // Writes the result (created or overwritten, the old file kept when writing fails);
    // EXlsxError "Не удалось записать книгу Excel %s: %s".
    void SaveAs(const QString& fileName) const;

private:
    struct State;
    std::unique_ptr<State> d;
};
