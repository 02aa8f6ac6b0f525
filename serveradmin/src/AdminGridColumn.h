#pragma once
// A column of the administration windows' grids: the field, its Russian caption, the width.

#include <ctrlkit/QzDBGrid.h>

#include <QString>

inline TQzDBGridColumn AdminGridColumn(const QString& field, const char* caption, int width) {
    TQzDBGridColumn column;
    column.FieldName = field;
    column.Caption = QString::fromUtf8(caption);
    column.Width = width;
    return column;
}
