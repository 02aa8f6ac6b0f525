#pragma once
// The pivot engine: fields placed on rows, columns, pages and data; records fed one by one;
// the grid they aggregate to, with subtotals and grand totals as group footers, members in
// order (by value or by a data field's totals), collapsible members, and members hidden to
// filter records out.
//
// The grid is a list of rows and a list of columns. A row is a member path of the row fields
// (a leaf when it goes down to the last row field), a collapsed member, or a group footer: the
// footer of row field j within a group of the fields before it has the group's depth j, and at
// level j the footer's caption (depth 0 for the grand total). Columns are built the same way
// from the column fields, then split once more by the visible data fields when there are two or
// more of them (that level is one more column level, headed by the data field's caption).
//
// Levels of headings count from 1; level 0 of a row or column of depth 0 is the grand total's
// caption. Values are computed on first use after a change and cached until the next one.

#include "pivot/PivotAccumulator.h"
#include "pivot/PivotField.h"
#include "pivot/PivotTypes.h"

#include <variant/Variant.h>

#include <variant/Exceptions.h>

#include <QIODevice>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A record whose number of values does not match the fed fields, and other misuse.
VORNA_EXCEPTION(EPivotError, Exception)

class TPivotCube {
public:
    TPivotCube();
    ~TPivotCube();
    TPivotCube(const TPivotCube&) = delete;
    TPivotCube& operator=(const TPivotCube&) = delete;

    // Fields, in the order they were added (which is the order rows are fed in).
    int FieldCount() const noexcept { return int(m_fields.size()); }
    TPivotField* Field(int index) const; // nullptr outside the list
    TPivotField* AddField(const QString& sourceName, const QString& caption, TPivotOrientation orientation);
    // Removes every field and every record.
    void RemoveAllFields();
    // The fields of one orientation by position.
    int FieldCount(TPivotOrientation orientation) const;
    TPivotField* Field(TPivotOrientation orientation, int position) const;
    // The data fields shown (visible data fields) by position.
    int VisibleDataCount() const;
    TPivotField* VisibleDataField(int index) const;
    // The fields that are fed: every field that is not calculated, in field order.
    int FedFieldCount() const;

    // Records. A record holds one value per fed field, in field order.
    void ClearData();
    void AddRow(const std::vector<Variant>& values);
    // The same from a variant array of the fed fields' values.
    void AddRowEx(const Variant& values);
    int RecordCount() const noexcept { return m_recordCount; }

    // Recomputes the grid now (it is otherwise computed on first use after a change).
    void Refresh();
    // Tells the engine that its layout changed (fields call it themselves).
    void Invalidate();
    // Called after the grid was recomputed.
    std::function<void()> OnComputed;

    // The grid.
    int RowCount() const;
    int ColCount() const;
    int RowDepth(int row) const;
    int ColDepth(int col) const;
    int MaxRowDepth() const;
    int MaxColDepth() const;
    int NextRow(int row) const { return row + 1; }
    int NextCol(int col) const { return col + 1; }
    QString RowHeading(int row, int level) const;
    QString ColHeading(int col, int level) const;
    // The row or column is a group footer (a subtotal or the grand total).
    bool IsTotalRow(int row) const;
    bool IsTotalCol(int col) const;
    // The index among the data fields of the field a column shows; -1 without data fields.
    int DataPosition(int row, int col) const;
    TPivotField* DataFieldAt(int row, int col) const;
    // The number a cell shows (a percentage in the percent display modes), Null when empty.
    Variant DataValue(int row, int col) const;
    // The cell's text by the data field's number format ("" for an empty cell).
    QString DataText(int row, int col) const;
    // The value a data field has in the row and column group of a cell (whatever data field
    // the cell itself shows).
    Variant CellValue(int row, int col, const TPivotField* dataField) const;
    // The member of a row or column field at a cell: its value, Null on levels the cell's row
    // or column does not reach. A footer belongs to its group: it answers the group's members.
    Variant MemberValue(int row, int col, const TPivotField* field) const;

    // The current cell ((-1, -1) for none): what fields' CurrentValue read.
    int CurrentRow() const noexcept { return m_currentRow; }
    int CurrentCol() const noexcept { return m_currentCol; }
    void SetCurrentCell(int row, int col) {
        m_currentRow = row;
        m_currentCol = col;
    }

    // Collapsing: a member of a row (or column) at a level below the last field can be
    // collapsed to one line showing its totals. Kept by member path across recomputations.
    bool CanCollapse(TPivotAxis axis, int index, int level) const;
    bool IsCollapsed(TPivotAxis axis, int index, int level) const;
    void SetCollapsed(TPivotAxis axis, int index, int level, bool collapsed);

    // The pivot's own file: its fields with their settings, members and hidden members, and its
    // records. Loading replaces every field and record; a file that is not one, or is cut short
    // or inconsistent, raises EPivotError and leaves the cube empty.
    void SaveToStream(QIODevice& device) const;
    void LoadFromStream(QIODevice& device);

    // Text of a number by a format ("" format: the shortest text).
    static QString FormatNumber(double value, const QString& format);

private:
    friend class TPivotField;
    struct Axis;
    struct Grid;
    void Compute() const;
    const Grid& G() const;

    std::vector<std::unique_ptr<TPivotField>> m_fields;
    int m_recordCount = 0;
    mutable std::unique_ptr<Grid> m_grid;
    mutable bool m_stale = true;
    QSet<QString> m_collapsed[2];
    int m_currentRow = -1;
    int m_currentCol = -1;
};
