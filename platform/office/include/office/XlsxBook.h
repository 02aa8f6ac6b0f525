#pragma once
// Reading an .xlsx workbook (or an older .xls one, for its sheets and cells): its sheets with the cells they
// hold (numbers, texts from the shared string table or inline, booleans, error codes, formulas with their
// last values) and its defined names. Dates are numbers whose cell format is a date format; they read back as
// date values.
//
// Every part is read with its size, nesting and references checked: a damaged workbook is an
// EXlsxError "Не удалось прочитать книгу Excel %s: %s", never a partial result.

#include "office/OfficeErrors.h"
#include "office/XlsxCellRef.h"

#include <variant/Variant.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

class TZipPackage;

struct TXlsxValue {
    enum Kind { Empty, Number, Text, Boolean, Error } kind = Empty;
    double number = 0.0; // Number; Boolean 0 or 1
    QString text;        // Text; Error: the code ("#DIV/0!")

    static TXlsxValue OfNumber(double v) { return {Number, v, {}}; }
    static TXlsxValue OfText(QString v) { return {Text, 0.0, std::move(v)}; }
    static TXlsxValue OfBoolean(bool v) { return {Boolean, v ? 1.0 : 0.0, {}}; }
    // Numbers, texts, booleans and dates (as their day numbers) of a variant; Null and Empty
    // give an empty value; anything else goes as its text.
    static TXlsxValue FromVariant(const Variant& v);
    // A text as the spreadsheet program takes it when it is written into a cell: a number when
    // the whole text is one (spaces around, a decimal point or comma, an exponent), a date's day
    // number when it is a date ("31.12.2024" or "2024-12-31", years 1900 on), else the text
    // itself; an empty text clears the cell.
    static TXlsxValue FromEntry(const QString& text);
    bool operator==(const TXlsxValue&) const = default;
};

struct TXlsxCell {
    TXlsxValue value;
    QString formula; // without the leading "="; empty for a plain value
    int style = 0;   // index of the cell format
    bool isDate = false;

    // Empty, Double, OleStr, Boolean or a date; an error value reads as its text.
    Variant ToVariant() const;
};

struct TXlsxSheetData {
    QString name;
    QString part; // the sheet's part in the package ("xl/worksheets/sheet1.xml")
    std::map<std::pair<int, int>, TXlsxCell> cells; // (row, col) from 0

    const TXlsxCell* Cell(int row, int col) const;
    // The last row and column that hold a cell; -1 for an empty sheet.
    int LastRow() const;
    int LastCol() const;
};

struct TXlsxDefinedName {
    QString name;
    int localSheet = -1; // the sheet the name belongs to; -1: the whole workbook
    QString formula;     // what it stands for, as stored ("Лист1!$A$1:$C$10")
    bool hidden = false;
};

// A resolved area: a sheet index and the area's ends.
struct TXlsxArea {
    int sheet = 0;
    TXlsxCellPos first;
    TXlsxCellPos last;
};

// Rows of an area read as a table: the first row gives the column names.
struct TXlsxTable {
    QStringList columns;
    std::vector<std::vector<Variant>> rows;
};

class TXlsxBook {
public:
    static constexpr int MaxSheets = 1024;
    static constexpr qint64 MaxTableCells = 16 * 1024 * 1024;

    // An .xlsx file, or a workbook of the older binary format (".xls", read without its
    // defined names); which one is told by the file's content.
    static TXlsxBook Open(const QString& fileName);
    // The same from the bytes of a file; `displayName` names it in errors.
    static TXlsxBook FromBytes(const QByteArray& bytes, const QString& displayName);

    const std::vector<TXlsxSheetData>& Sheets() const noexcept { return m_sheets; }
    const std::vector<TXlsxDefinedName>& DefinedNames() const noexcept { return m_names; }
    // Index of the sheet of that name (case ignored), or -1.
    int SheetIndex(const QString& name) const;

    // What an address names, as a range of the spreadsheet program would take it: a cell or
    // area ("B5", "Лист2!A1:C3"), else a defined name (one of `defaultSheet` before one of the
    // workbook). A bare address is on `defaultSheet`. Answers false for anything else.
    bool Resolve(const QString& address, int defaultSheet, TXlsxArea& area) const;

    // The rows of a defined name, of an area, or of a whole sheet by its name ("Лист1" or
    // "Лист1$"): the first row gives the column names (an empty heading becomes "F<n>"), the
    // rest the rows, to the last row and column that hold a cell. EXlsxError "Область %s не
    // найдена" when the text names none of these, "Область %s слишком велика" past
    // MaxTableCells.
    TXlsxTable ReadTable(const QString& areaOrSheet) const;

private:
    QString m_file;
    std::vector<TXlsxSheetData> m_sheets;
    std::vector<TXlsxDefinedName> m_names;

    friend class TXlsxBookLoader;
    friend TXlsxBook ReadXlsxBook(const TZipPackage& package, const QString& displayName);
    friend TXlsxBook EmptyXlsxBook(const QString& displayName);
    friend void AddXlsxSheet(TXlsxBook& book, TXlsxSheetData sheet);
};
