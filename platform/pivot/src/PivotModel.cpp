/*
 * Presents the cube as one flat Qt table: heading rows on top, heading columns on the left, and
 * the data cells after both. Reload takes over the cube's sizes inside a model reset, and the
 * index conversions and counts work from those copies. A request for data goes to the cube itself,
 * either as a cell or as a heading, so Reload has to follow a change of the cube's size before
 * anything is shown again.
 */
#include "pivot/PivotModel.h"

#include "pivot/PivotControl.h"

#include <QBrush>
#include <QFont>
#include <algorithm>

namespace {

// The text of a heading of a collapsible member: a mark of its state first.
QString Outlined(const QString& text, bool collapsible, bool collapsed) {
    if (!collapsible) return text;
    return (collapsed ? QStringLiteral("+ ") : QStringLiteral("− ")) + text;
}

} // namespace

TPivotModel::TPivotModel(TPivotControl* control) : QAbstractTableModel(control), m_control(control) {}

void TPivotModel::Reload() {
    beginResetModel();
    const TPivotCube& cube = m_control->Cube();
    m_rows = cube.RowCount();
    m_cols = cube.ColCount();
    // At least one heading row and column remain when an axis has no levels, which leaves a place
    // for a depth 0 heading.
    m_headingRows = std::max(1, cube.MaxColDepth());
    m_headingCols = std::max(1, cube.MaxRowDepth());
    endResetModel();
}

// Writes row and col only when the index lies in the data area. With two heading rows and one
// heading column, model cell (2, 1) is cube cell (0, 0).
bool TPivotModel::CellOf(const QModelIndex& index, int& row, int& col) const {
    if (!index.isValid() || index.row() < m_headingRows || index.column() < m_headingCols) return false;
    row = index.row() - m_headingRows;
    col = index.column() - m_headingCols;
    return true;
}

// The inverse of CellOf; a cell outside the loaded sizes gives an invalid index.
QModelIndex TPivotModel::IndexOfCell(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols) return {};
    return index(row + m_headingRows, col + m_headingCols);
}

// A flat table has no children, so a valid parent reports none.
int TPivotModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_headingRows + m_rows;
}

int TPivotModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_headingCols + m_cols;
}

QVariant TPivotModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TPivotCube& cube = m_control->Cube();
    // Until Reload runs, an index may refer to a grid of another size, so nothing is read from the
    // cube with it.
    if (cube.RowCount() != m_rows || cube.ColCount() != m_cols) return {};
    int row = 0, col = 0;
    if (CellOf(index, row, col)) return CellData(row, col, role);
    return HeadingData(index.row(), index.column(), role);
}

QVariant TPivotModel::CellData(int row, int col, int role) const {
    const TPivotCube& cube = m_control->Cube();
    const bool total = cube.IsTotalRow(row) || cube.IsTotalCol(col);
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = cube.DataText(row, col);
        // An empty text is replaced by the "not available" caption only where the cell belongs to
        // a data field; other cells stay blank.
        return text.isEmpty() && cube.DataPosition(row, col) >= 0 ? m_control->DataNotAvailableCaption()
                                                                  : text;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // A null has no figure to colour, so the view's default is kept.
        if (cube.DataValue(row, col).IsNull()) return {};
        return QBrush(m_control->CellForeColor(row, col));
    case Qt::BackgroundRole:
        if (total && m_control->TotalsBackColor().isValid()) return QBrush(m_control->TotalsBackColor());
        return {};
    case Qt::FontRole:
        if (total) return m_control->TotalsFont();
        return {};
    default:
        return {};
    }
}

QVariant TPivotModel::HeadingData(int modelRow, int modelCol, int role) const {
    const TPivotCube& cube = m_control->Cube();
    if (role == Qt::FontRole) {
        QFont font = m_control->font();
        font.setBold(true);
        return font;
    }
    if (role != Qt::DisplayRole) return {};
    if (modelRow < m_headingRows && modelCol < m_headingCols) {
        // The corner: captions of the row fields on the last heading row.
        if (modelRow != m_headingRows - 1) return {};
        const TPivotField* f = cube.Field(TPivotOrientation::Row, modelCol);
        return f ? f->Caption() : QString();
    }
    if (modelRow < m_headingRows) {
        const int col = modelCol - m_headingCols;
        // Cube levels count from 1, while level 0 is the heading of a line with no members, such
        // as a grand total.
        const int level = modelRow + 1;
        const int depth = cube.ColDepth(col);
        // A depth 0 column shows its only heading in the top row and blanks beneath.
        if (depth == 0) return modelRow == 0 ? cube.ColHeading(col, 0) : QString();
        if (level > depth) return {};
        // A heading is shown only where its run begins. A shallower column before this one already
        // starts a new run.
        bool first = col == 0 || cube.ColDepth(col - 1) < level;
        // Outer levels are compared too: for 2023/Jan followed by 2024/Jan the second Jan is shown
        // again, because level 1 differs. A change between total and ordinary column also starts a
        // run, even when the texts match.
        for (int l = 1; l <= level && !first; ++l)
            first = cube.ColHeading(col, l) != cube.ColHeading(col - 1, l) ||
                    cube.IsTotalCol(col) != cube.IsTotalCol(col - 1);
        if (!first) return {};
        return Outlined(cube.ColHeading(col, level), cube.CanCollapse(TPivotAxis::Columns, col, level),
                        cube.IsCollapsed(TPivotAxis::Columns, col, level));
    }
    const int row = modelRow - m_headingRows;
    const int level = modelCol + 1;
    const int depth = cube.RowDepth(row);
    if (depth == 0) return modelCol == 0 ? cube.RowHeading(row, 0) : QString();
    if (level > depth) return {};
    // The same rule for rows: the text appears on the first row of a run and the rows below it
    // stay blank.
    bool first = row == 0 || cube.RowDepth(row - 1) < level;
    for (int l = 1; l <= level && !first; ++l)
        first = cube.RowHeading(row, l) != cube.RowHeading(row - 1, l) ||
                cube.IsTotalRow(row) != cube.IsTotalRow(row - 1);
    if (!first) return {};
    return Outlined(cube.RowHeading(row, level), cube.CanCollapse(TPivotAxis::Rows, row, level),
                    cube.IsCollapsed(TPivotAxis::Rows, row, level));
}
