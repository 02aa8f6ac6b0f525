#pragma once
// Cells of the data grid that show pictures: graphic columns whose handler names the class of a
// value's picture, and image columns whose values have pictures of an image list
// (QzGridColumns.h). The picture goes on the cell's style option as its decoration, so that the
// cell is then drawn as any other (colour rules included).

#include "ctrlkit/QzGridColumns.h"

#include <variant/Variant.h>

#include <QStyleOptionViewItem>

// Whether the column's cells are drawn with PreparePictureCell.
bool IsPictureColumn(const TQzDBGridColumn& column);
// Puts the column's picture of `value` on `option` (fitted into the cell's height), or none when
// the value has none; an image column without descriptions shown loses the text too.
void PreparePictureCell(QStyleOptionViewItem& option, const TQzDBGridColumn& column, const Variant& value);
