// Header clicks on the lists of the profiles window: which columns sort, the direction each click
// gives, and a click that removes the sorting leaving the rows where they are.

#include "HeaderClickSort.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QStringList Names(const QTreeWidget& list) {
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names << list.topLevelItem(i)->text(1);
    return names;
}

TEST(HeaderClickSort, ClicksToggleTheDirectionIgnoringCaseAndAnotherColumnUnsorts) {
    QTreeWidget list;
    list.setColumnCount(3);
    const char* rows[][2] = {{"smirnov", "b"}, {"Ivanova", "c"}, {"admin2", "a"}, {"ivanov", "d"}};
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem(&list);
        item->setText(1, QString::fromUtf8(row[0]));
        item->setText(2, QString::fromUtf8(row[1]));
    }
    THeaderClickSort sort(&list, {1, 2});
    QHeaderView& header = *list.header();

    // Column, then the order of names after that click.
    const struct { int column; QStringList names; } clicks[] = {
        {1, {"admin2", "ivanov", "Ivanova", "smirnov"}},   // nothing sorted yet: ascending
        {1, {"smirnov", "Ivanova", "ivanov", "admin2"}},   // the same column again: the other way
        {2, {"admin2", "smirnov", "Ivanova", "ivanov"}},   // another column: ascending after descending
        {2, {"ivanov", "Ivanova", "smirnov", "admin2"}},
        {0, {"ivanov", "Ivanova", "smirnov", "admin2"}},   // the check column: unsorted, rows stay
        {1, {"admin2", "ivanov", "Ivanova", "smirnov"}},   // unsorted again: ascending
    };
    for (const auto& click : clicks) {
        Q_EMIT header.sectionClicked(click.column);
        EXPECT_EQ(Names(list), click.names) << "after a click on column " << click.column;
    }
    EXPECT_EQ(sort.SortColumn(), 1);

    // Rows filled again take the sorting that was chosen.
    list.clear();
    for (const char* name : {"b", "A", "c"}) (new QTreeWidgetItem(&list))->setText(1, QString::fromUtf8(name));
    sort.Apply();
    EXPECT_EQ(Names(list), (QStringList{"A", "b", "c"}));
}

} // namespace
