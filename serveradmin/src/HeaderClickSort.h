#pragma once
// Sorting a flat list by a click on its header: a sorting column sorts its rows by text, ignoring
// case, ascending when nothing is sorted yet and otherwise opposite to the present direction (also
// when the click moves the sorting to another column); any other column removes the sorting, the
// rows keeping their present order. Rows refilled later are sorted again by Apply.

#include <QHeaderView>
#include <QObject>
#include <QSet>
#include <QTreeWidget>
#include <Qt>
#include <algorithm>
#include <vector>

class THeaderClickSort : public QObject {
public:
    inline THeaderClickSort(QTreeWidget* list, QSet<int> sortingColumns);

    // The column the rows are sorted by; -1 when they are not sorted.
    int SortColumn() const noexcept { return m_column; }
    Qt::SortOrder SortOrder() const noexcept { return m_order; }
    inline void HeaderClicked(int column);
    // Sorts the rows as the last click asked (nothing when unsorted).
    inline void Apply();

private:
    QTreeWidget* m_list;
    QSet<int> m_sortingColumns;
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};

THeaderClickSort::THeaderClickSort(QTreeWidget* list, QSet<int> sortingColumns)
    : QObject(list), m_list(list), m_sortingColumns(std::move(sortingColumns)) {
    QHeaderView* header = list->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &THeaderClickSort::HeaderClicked);
}

void THeaderClickSort::HeaderClicked(int column) {
    if (!m_sortingColumns.contains(column)) {
        m_column = -1;
        m_list->header()->setSortIndicatorShown(false);
        return;
    }
    m_order = m_column < 0 || m_order == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_column = column;
    m_list->header()->setSortIndicator(column, m_order);
    m_list->header()->setSortIndicatorShown(true);
    Apply();
}

void THeaderClickSort::Apply() {
    if (m_column < 0) return;
    std::vector<QTreeWidgetItem*> rows;
    while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
    const int column = m_column;
    const bool ascending = m_order == Qt::AscendingOrder;
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int order = QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    });
    for (QTreeWidgetItem* row : rows) m_list->addTopLevelItem(row);
}
