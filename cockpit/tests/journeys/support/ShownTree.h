#pragma once
// A tree of a document window read as its user reads it: by the names its first shown column
// draws (a tree whose key column is hidden shows names, not keys), its branches opened on the way
// as the user opens them.

#include <QModelIndex>
#include <QStringList>

class QAbstractItemView;
class QTreeView;
class QWidget;

// The tree of `window` whose first row shows `text` in one of its columns, awaited for a bounded
// time.
QTreeView* TreeStartingWith(QWidget* window, const QString& text);

// The item at the path of the names the tree shows, each branch on the way opened; fails with the
// names of the level where it stopped.
QModelIndex NamedItem(QTreeView* tree, const QStringList& path);

// The names the tree shows under `parent` (its top level when invalid), in their order; the
// branch opened first.
QStringList ShownNames(QTreeView* tree, const QModelIndex& parent = {});
