#pragma once
// Cells of the data grid and tree list drawn through their draw-cell arguments (QzGridColumns.h):
// the arguments are filled from the cell's style option, a handler may change them, and the cell
// is drawn as they then say unless the handler drew it itself.

#include "ctrlkit/QzGridColumns.h"

#include <QStyleOptionViewItem>
#include <functional>

// `option` has been initialised for the cell; `args` carries Node, ColumnIndex and NewItemRow.
void DrawCellThroughArgs(QPainter* painter, QStyleOptionViewItem option, const QModelIndex& index,
                         TQzDrawCellArgs args, const std::function<void(TQzDrawCellArgs&)>& handler);
