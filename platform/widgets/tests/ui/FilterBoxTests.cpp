// The filter box on the offscreen platform: the prompt row adds a condition, the editors of a
// row write into the builder, and a change made elsewhere rebuilds the rows.

#include "support/PeopleTable.h"
#include "widgets/FilterBox.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The blocks share one builder and one box, so each starts from the state the block before it
// left. Reordering them breaks the row counts.
TEST(FilterBox, EditsTheBuildersConditions) {
    auto ds = MakePeople();
    TFilterBuilder builder;
    builder.AddDataSetFields(*ds);
    TFilterBox box;
    box.SetEmptyRowText(U("<добавить>"));
    box.SetBuilder(&builder);
    QTableWidget* table = box.Table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), U("<добавить>"));

    // With no conditions the prompt is row 0. The click puts the new condition there and moves the
    // prompt to row 1, hence two rows for one condition.
    Q_EMIT table->cellClicked(0, 0);
    ASSERT_EQ(builder.Items().size(), 1u);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(builder.Items()[0].FieldName, U("ID"));

    auto* field = qobject_cast<QComboBox*>(table->cellWidget(0, TFilterBox::fbcField));
    const int name = field->findData(U("NAME"));
    field->setCurrentIndex(name);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // after moving the index.
    Q_EMIT field->activated(name);
    EXPECT_EQ(builder.Items()[0].FieldName, U("NAME"));
    EXPECT_EQ(builder.Items()[0].Template, int(ftTextEqual));
    auto* comparison = qobject_cast<QComboBox*>(table->cellWidget(0, TFilterBox::fbcTemplate));
    EXPECT_EQ(comparison->currentData().toInt(), int(ftTextEqual));

    auto* value = qobject_cast<QLineEdit*>(table->cellWidget(0, TFilterBox::fbcValue));
    // No Enter follows and the focus does not move, so the builder has to take the value as it is
    // typed.
    QTest::keyClicks(value, QStringLiteral("Pet"));
    EXPECT_EQ(builder.FilterText(), U("NAME = 'Pet'"));
    EXPECT_FALSE(table->cellWidget(0, TFilterBox::fbcValue2)->isEnabled());

    // The load goes to the builder, not the box; one row left means the box followed and only the
    // prompt remains. The editors fetched above belonged to the removed row, so don't use them
    // past this point.
    builder.LoadFromBytes(QByteArray());
    EXPECT_EQ(table->rowCount(), 1);

    box.AddCondition();
    box.AddCondition();
    table->setCurrentCell(1, TFilterBox::fbcField);
    // Rows 0 and 1 are conditions and row 2 is the prompt. The key is sent straight to the table,
    // so no focus or shown window is needed.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &del);
    EXPECT_EQ(builder.Items().size(), 1u);
    box.ClearConditions();
    EXPECT_TRUE(builder.Items().empty());
}

TEST(FilterBox, AValuePickerFillsTheValueOrLeavesItToTheEditor) {
    auto ds = MakePeople();
    TFilterBuilder builder;
    builder.AddDataSetFields(*ds);
    TFilterBox box;
    box.SetBuilder(&builder);
    box.AddCondition();
    box.AddCondition();
    QTableWidget* table = box.Table();
    EXPECT_TRUE(table->cellWidget(0, TFilterBox::fbcValue)->actions().isEmpty());

    std::vector<int> asked;
    // The picker is set after both rows exist, so their editors must gain the action late. It
    // answers true for row 0 and false for row 1, and it also changes the field name to show that
    // this change is dropped.
    box.SetValuePicker([&](int index, TFilterCondition& condition) {
        asked.push_back(index);
        if (index == 1) return false;
        condition.Value = U("O'Brien");
        condition.FieldName = U("не меняется");
        return true;
    });
    auto* first = qobject_cast<QLineEdit*>(table->cellWidget(0, TFilterBox::fbcValue));
    ASSERT_EQ(first->actions().size(), 1);
    EXPECT_EQ(first->actions()[0]->toolTip(), U("Выбрать значение"));
    first->actions()[0]->trigger();
    // Only the value is taken from the picker.
    EXPECT_EQ(builder.Items()[0].Value, U("O'Brien"));
    EXPECT_EQ(builder.Items()[0].FieldName, U("ID"));
    EXPECT_EQ(first->text(), U("O'Brien"));

    box.PickValue(1);
    EXPECT_TRUE(builder.Items()[1].Value.isEmpty());
    // There is no condition 7, so the picker is not asked: the list holds 0 from the action and 1
    // from the call above.
    box.PickValue(7);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
}

} // namespace
