#pragma once
// The grid of a pivot as a table model: the column headings on top (one model row per column
// level), the row headings at the left (one model column per row level), the data cells below
// and to the right of them. A heading shows once for the run of rows (or columns) it spans.
// The model takes the grid's size when it is reset; a grid recomputed without a reset shows
// nothing outside the size it had.

#include <QAbstractTableModel>

class TPivotControl;

class TPivotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TPivotModel(TPivotControl* control);

    // Takes the grid's new size and tells the views.
    void Reload();

    // Model rows above the data (column levels) and model columns left of it (row levels).
    int HeadingRows() const noexcept { return m_headingRows; }
    int HeadingCols() const noexcept { return m_headingCols; }
    // The grid cell of a model index; false for heading cells.
    bool CellOf(const QModelIndex& index, int& row, int& col) const;
    QModelIndex IndexOfCell(int row, int col) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QVariant HeadingData(int modelRow, int modelCol, int role) const;
    QVariant CellData(int row, int col, int role) const;

    TPivotControl* m_control;
    int m_headingRows = 1;
    int m_headingCols = 1;
    int m_rows = 0;
    int m_cols = 0;
};
