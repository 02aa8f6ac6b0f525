#pragma once
// Whether the texts of a grid show whole: its header captions and its cells.

#include <QStringList>
#include <string>

class QAbstractItemView;

// Texts for a failure's message, one a line.
std::string Lines(const QStringList& texts);

// The header captions of a grid that do not show whole: wrapped to the width of their column, a
// caption needs more lines than the header has, or a word of it is wider than the column.
QStringList CutHeaders(QAbstractItemView* view);

// The cells of a grid whose text is wider than their column.
QStringList CutCells(QAbstractItemView* view);
