/*
 * Shows a modal grid of rows and returns which one was chosen. Each cell remembers the index of
 * its row in the caller's list, so sorting the grid changes neither the preselection nor the
 * result. The caller's rows are only read.
 */
#include "GridPickDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

int PickGridRow(QWidget* parent, const QString& objectName, const QString& title, const QStringList& headers,
                const std::vector<QStringList>& rows, int current, int sortColumn) {
    QDialog dialog(parent);
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QTableWidget(int(rows.size()), int(headers.size()), &dialog);
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < int(rows.size()); ++i)
        for (int column = 0; column < int(headers.size()); ++column) {
            // value() gives an empty string where a row has fewer texts than there are headers.
            auto* item = new QTableWidgetItem(rows[size_t(i)].value(column));
            item->setData(Qt::UserRole, i);
            grid->setItem(i, column, item);
        }
    // Sorting moves the items: with rows b, a sorted by column 0, a shows in grid row 0 but still
    // stores 1.
    if (sortColumn >= 0) grid->sortItems(sortColumn);
    // Names show whole; the last column takes the rest of the width.
    for (int column = 0; column + 1 < grid->columnCount(); ++column)
        grid->resizeColumnToContents(column);
    // Compares the stored indexes, because grid positions may differ after the sort; a current of
    // -1 preselects nothing.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0)->data(Qt::UserRole).toInt() == current) grid->selectRow(row);
    layout->addWidget(grid, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(grid, &QTableWidget::cellDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(420, 360);
    // An empty grid has no current row, so OK there also answers -1.
    if (dialog.exec() != QDialog::Accepted || grid->currentRow() < 0) return -1;
    return grid->item(grid->currentRow(), 0)->data(Qt::UserRole).toInt();
}
