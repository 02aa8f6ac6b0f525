#include "support/ShownTree.h"

#include <testing/ItemViews.h>
#include <testing/UserScreen.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTreeView>

using namespace journey;

namespace {

// The first column the tree shows: where the user reads its names.
int ShownColumn(const QTreeView* tree) {
    for (int visual = 0; visual < tree->header()->count(); ++visual) {
        const int logical = tree->header()->logicalIndex(visual);
        if (!tree->isColumnHidden(logical)) return logical;
    }
    return 0;
}

} // namespace

QTreeView* TreeStartingWith(QWidget* window, const QString& text) {
    return Awaited([&] {
        for (QAbstractItemView* view : VisibleViews(window))
            if (auto* tree = qobject_cast<QTreeView*>(view))
                for (const QString& caption : ColumnCaptions(view))
                    if (RowCount(view) > 0 && CellText(view, 0, caption) == text) return tree;
        Fail(QStringLiteral("Нет дерева, которое начинается с «%1»").arg(text), window);
    });
}

QStringList ShownNames(QTreeView* tree, const QModelIndex& parent) {
    const QModelIndex branch = parent.siblingAtColumn(0);
    if (branch.isValid() && !tree->isExpanded(branch)) {
        tree->expand(branch);
        QCoreApplication::processEvents();
    }
    const int column = ShownColumn(tree);
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(branch); ++row)
        names << Plain(tree->model()->index(row, column, branch).data().toString());
    return names;
}

QModelIndex NamedItem(QTreeView* tree, const QStringList& path) {
    const int column = ShownColumn(tree);
    QModelIndex item;
    for (const QString& name : path) {
        const QStringList names = ShownNames(tree, item);
        const int row = int(names.indexOf(name));
        if (row < 0)
            Fail(QStringLiteral("Нет «%1» среди «%2»").arg(name, names.join(QStringLiteral(", "))),
                 OwnerWindow(tree));
        item = tree->model()->index(row, column, item.siblingAtColumn(0));
    }
    return item;
}
