#pragma once
// A .docx document opened to be filled and saved as a new file: its text searched and replaced
// and its tables written, as a template filler needs them.
//
// Marks are found in the text of a paragraph as the reader sees it, even when the editor split
// them across runs of different formatting; a replacement takes the formatting of the run where
// the mark starts. Replacing is one pass from left to right: an inserted value is never searched
// again, so a value holding its own mark is inserted once.
//
// Tables are the top-level tables of the body in document order, rows and columns count from 1,
// as the word processor's automation counts them. Headers and footers are left as they are.
//
// Each document keeps a selection, as the word processor does for the routines that work "at the
// cursor": a stretch of one paragraph's text (collapsed to a point at the start of the document
// when opened). Finding moves it forward over the text, pasting replaces it, tables are put at
// it. Sizes of tables are in points.

#include "office/OfficeErrors.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct TDocxTextPlace {
    int table = 0; // 0: outside any table
    int row = 0;
    int column = 0;
};

class TDocxDocument {
public:
    // EDocxError "Не удалось открыть документ Word %s: %s".
    static TDocxDocument Open(const QString& fileName);
    static TDocxDocument FromBytes(const QByteArray& bytes, const QString& displayName);
    // A new document of one empty paragraph on an A4 page.
    static TDocxDocument CreateBlank(const QString& displayName);
    TDocxDocument(TDocxDocument&&) noexcept;
    TDocxDocument& operator=(TDocxDocument&&) noexcept;
    ~TDocxDocument();

    // The body's text: paragraphs ended by "\n", table cells by "\t".
    QString Text() const;

    // Where `text` first occurs from the start of the body; nothing when it does not.
    std::optional<TDocxTextPlace> Find(const QString& text) const;
    // Replaces every occurrence of `text` (case ignored) by `value`; answers how many.
    int ReplaceAll(const QString& text, const QString& value);
    // Replaces every mark "###<name>&": `valueOf` gets the name as written and answers its value,
    // or nothing for a name it does not know (that mark stays). Answers how many were replaced.
    int ReplaceMarks(const std::function<std::optional<QString>(const QString& name)>& valueOf);

    // `text` put at the end of the body's last paragraph, or before the beginning of its first;
    // each line break ("\r", "\n" or "\r\n") begins a new paragraph.
    void InsertText(const QString& text, bool atEnd);

    // The selection becomes the point at the start of the document.
    void SelectStart();
    // Selects the next occurrence of `text` (case ignored) from the selection's end on; answers
    // false, the selection kept, when there is none.
    bool SelectNext(const QString& text);
    // The selected text is replaced by `text` in the format of the run where the selection starts;
    // then the inserted text is selected (`selectInserted`) or the selection is the point after
    // it. Either way a later SelectNext goes on after the inserted text.
    void ReplaceSelection(const QString& text, bool selectInserted);
    // Where the selection starts: its table (0 outside any), row and column.
    TDocxTextPlace SelectionPlace() const;
    // The selection moves to the start of the first cell of the next (previous) table; answers
    // false, the selection kept, when there is none.
    bool SelectNextTable();
    bool SelectPreviousTable();
    // A new table of rows x columns with thin borders, as wide as the page's text, before the
    // selection's paragraph when the selection is the point at its start, else after it (a table
    // of the body is always followed by a paragraph). The selection goes to its first cell; answers the
    // table's number. EDocxError for fewer than one row or column, or more than the word
    // processor's tables hold.
    static constexpr int MaxTableRows = 32767;
    static constexpr int MaxTableColumns = 63;
    int InsertTable(int rows, int columns);

    int TableCount() const;
    int RowCount(int table) const;
    int ColumnCount(int table, int row) const;
    QString CellText(int table, int row, int column) const;
    // The cell's whole text becomes `text` (line breaks kept), in the format of its first run.
    void SetCellText(int table, int row, int column, const QString& text);
    // A new row before `row` with its format and cells, empty; EDocxError beyond MaxTableRows.
    void InsertRowBefore(int table, int row);
    // A new row after the last, with its format and cells, empty; EDocxError beyond MaxTableRows.
    void AppendRow(int table);

    // The columns of the table's grid (a merged cell spans several).
    int GridColumnCount(int table) const;
    // The width of a column (of the table's grid) and the height of a row, in points; 0 for a
    // row whose height follows its text. EDocxError for a size below 0 or above MaxSizePoints.
    static constexpr double MaxSizePoints = 22 * 72.0;
    double ColumnWidth(int table, int column) const;
    void SetColumnWidth(int table, int column, double points);
    double RowHeight(int table, int row) const;
    // At least that height (0: as the text needs).
    void SetRowHeight(int table, int row, double points);
    // A border line of a cell. `border` and `lineStyle` take the numbers of the word processor's
    // automation: -1 top, -2 left, -3 bottom, -4 right, -5 and -6 the inside lines, -7 and -8
    // the diagonals; 0 no line,
    // 1 single, 2 dotted, 3 and 4 dashed (small, large gaps), 5 dash-dot, 6 dash-dot-dot,
    // 7 double, 8 triple. EDocxError for other numbers.
    void SetCellBorder(int table, int row, int column, int border, int lineStyle);
    // The rectangle of cells from (row1, column1) to (row2, column2) becomes one cell holding
    // their texts, in the first cell's place and format.
    void MergeCells(int table, int row1, int column1, int row2, int column2);

    // Writes the document (created or overwritten, the old file kept when writing fails);
    // EDocxError "Не удалось записать документ Word %s: %s".
    void SaveAs(const QString& fileName) const;

private:
    struct State;
    TDocxDocument();
    std::unique_ptr<State> d;
};
