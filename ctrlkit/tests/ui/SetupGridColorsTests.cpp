// The colour rules dialog and its column picker on the offscreen platform: when the dialog runs
// at all, editing the rule list and a rule's settings, rebuilding the rule set on "Применить"
// and OK, and ticking columns by whole field names.

#include "ctrlkit/QzSetupFields.h"
#include "ctrlkit/QzSetupGridColors.h"
#include "support/GridFixture.h"

#include <coreui/QzBtnsPnl.h>
#include <coreui/QzButton.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Drives the dialogs through their own widgets while they are modal. A handler is queued with
// WhenModal before the call or click that opens a dialog, because that call returns only after the
// handler has pressed a closing button; the column picker and the condition builder get handlers
// queued from inside the outer one. The rule set is the shared state: a test fills it, lets the
// dialog work on it and reads it back after closing.
TRecordSetStyle Named(const char* name, const char* condition) {
    TRecordSetStyle r;
    r.Name = U(name);
    r.FilterStr = U(condition);
    r.Options = rsoUseColor;
    r.Color = 0x0000FF;
    return r;
}

// Picks the columns named in the column picker shown over `dialog`.
void TickColumns(QWidget* dialog, const QStringList& names) {
    // Only queues the work, so it must be called before the click that opens the picker. The names
    // are captured by value because the handler runs after this function has returned.
    WhenModal(
        [names](QWidget* w) {
            auto* picker = qobject_cast<TfrmQzSelectFields*>(w);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), RSSelectFields);
            QListWidget* list = picker->FieldList();
            // Sets both states, so the outcome does not depend on what was ticked before. Items
            // are matched by the field name in their user data, not by the caption shown.
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(names.contains(list->item(i)->data(Qt::UserRole).toString())
                                                 ? Qt::Checked
                                                 : Qt::Unchecked);
            Button(picker, U("OK"))->click();
        },
        dialog);
}

// Starts with an editable rule at index 0 and a read-only one at index 1; the tests rely on that
// order.
struct RulesDialog : StaffGrid {
    TGridColors rules;
    void SetUp() override {
        StaffGrid::SetUp();
        rules.Add(Named("Много", "QTY > 5"));
        TRecordSetStyle fixed = Named("Системное", "ID = 1");
        fixed.ReadOnly = true;
        rules.Add(fixed);
        grid.SetPSCGridColors(&rules);
    }
};

// No handler is queued here, so every call has to be refused before a modal loop starts.
TEST_F(RulesDialog, RunsOnlyWithAGridARuleSetAndADataSet) {
    EXPECT_FALSE(TfrmQzSetupGridColors::Execute(nullptr, &rules));
    TQzDBGrid bare;
    EXPECT_FALSE(TfrmQzSetupGridColors::Execute(&bare, nullptr));
    // Neither the grid's data source nor the rule set has a dataset: nothing is shown.
    EXPECT_FALSE(TfrmQzSetupGridColors::Execute(&bare, &rules));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // In this overload the null pointer is the rule set, not the grid.
    EXPECT_FALSE(TfrmQzSetupGridColors::Execute(nullptr, std::vector<TFilterField>{}));
}

TEST_F(RulesDialog, EditsRulesAndRebuildsTheRuleSet) {
    // -1 cannot be a count, so it shows if the handler never got as far as applying.
    int countAfterApply = -1;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TfrmQzSetupGridColors*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), U("Выделение цветом"));
        ASSERT_EQ(dialog->RuleCount(), 2);
        EXPECT_EQ(dialog->SelectedRule(), 0);
        // The first of two rules can only move down.
        EXPECT_FALSE(dialog->btUp()->isEnabled());
        EXPECT_TRUE(dialog->btDown()->isEnabled());
        EXPECT_FALSE(dialog->btColumns()->isEnabled()); // "Ко всем колонкам"
        EXPECT_FALSE(dialog->btColor()->isEnabled() && !dialog->cbColor()->isChecked());

        // The read-only rule is shown but cannot be edited.
        dialog->SelectRule(1);
        EXPECT_FALSE(dialog->edName()->isEnabled());
        EXPECT_FALSE(dialog->btDelete()->isEnabled());
        // Being read-only bars editing and deleting, not moving.
        EXPECT_TRUE(dialog->btUp()->isEnabled());

        // The list's own add line adds a rule after the others.
        QListWidget* list = dialog->lbRules();
        // The add line is the last row, so the list has one row more than there are rules: with
        // two rules it is row 2, the index the new rule then takes.
        Q_EMIT list->itemClicked(list->item(list->count() - 1));
        ASSERT_EQ(dialog->RuleCount(), 3);
        EXPECT_EQ(dialog->SelectedRule(), 2);
        EXPECT_EQ(list->item(2)->text(), U("Untitled3"));
        EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
        // Partially checked means the rule leaves this style alone, which differs from a clear box
        // that switches the style off.
        EXPECT_EQ(dialog->StyleBox(0)->checkState(), Qt::PartiallyChecked);

        dialog->edName()->setText(U("Склад"));
        // QLineEdit::setText does not emit textEdited, so the signal a typing user would cause is
        // sent by hand.
        Q_EMIT dialog->edName()->textEdited(U("Склад"));
        dialog->edCondition()->setText(U("DEPT = 'Склад'"));
        Q_EMIT dialog->edCondition()->textEdited(dialog->edCondition()->text());
        dialog->StyleBox(0)->click(); // greyed -> ticked: bold, used
        dialog->StyleBox(1)->click();
        dialog->StyleBox(1)->click(); // ticked -> clear: not italic, used
        dialog->cbColor()->click();
        EXPECT_TRUE(dialog->btColor()->isEnabled());
        // Stands in for the colour dialog, true meaning accepted. The hook is static, so it is
        // reset right after use to keep it out of later tests.
        TfrmQzSetupGridColors::ColorDialogHook = [](QWidget*, QColor& color) {
            color = QColor(0, 128, 0);
            return true;
        };
        dialog->btColor()->click();
        TfrmQzSetupGridColors::ColorDialogHook = nullptr;
        dialog->rbSelectedColumns()->click();
        EXPECT_TRUE(dialog->btColumns()->isEnabled());
        TickColumns(dialog, {U("NAME"), U("DEPT")});
        dialog->btColumns()->click();
        EXPECT_EQ(dialog->RuleValues(2).value(U("DataField")).toString(), U("NAME,DEPT"));

        // The new rule swaps places with the read-only one, and the selection follows it from 2 to
        // 1.
        dialog->btUp()->click();
        EXPECT_EQ(dialog->SelectedRule(), 1);
        EXPECT_EQ(list->item(1)->text(), U("Склад"));

        // Applying rebuilds the rule set while the dialog stays open, so the count is taken here,
        // before the deletion below changes it.
        Button(dialog, U("Применить"))->click();
        countAfterApply = rules.Count();
        EXPECT_TRUE(dialog->isVisible());

        // Deleting rule 0 moves the new rule from 1 to 0 and the read-only one from 2 to 1; the
        // selection stays at index 0.
        dialog->SelectRule(0);
        dialog->btDelete()->click();
        EXPECT_EQ(dialog->SelectedRule(), 0);
        EXPECT_EQ(dialog->RuleCount(), 2);
        Button(dialog, U("OK"))->click();
    });
    // No rule set is passed, yet the fixture's rules change: they are the ones SetUp gave the
    // grid.
    ASSERT_TRUE(EditGridColors(&grid, nullptr));
    EXPECT_EQ(countAfterApply, 3);
    ASSERT_EQ(rules.Count(), 2);
    const TRecordSetStyle& added = rules.Rule(0);
    EXPECT_EQ(added.Name, U("Склад"));
    EXPECT_TRUE(added.Active);
    EXPECT_EQ(added.FilterStr, U("DEPT = 'Склад'"));
    EXPECT_EQ(added.FontStyles, rfsBold);
    // Italic counts as used though it is cleared: its bit is in Options but not in FontStyles.
    EXPECT_EQ(added.Options, rsoUseBold | rsoUseItalic | rsoUseColor);
    EXPECT_EQ(added.Color, 0x008000);
    EXPECT_EQ(added.FontColor, clWindowText);
    EXPECT_EQ(added.DataField, U("NAME,DEPT"));
    EXPECT_TRUE(rules.Rule(1).ReadOnly);
}

TEST_F(RulesDialog, TickingEveryColumnMeansAllColumns) {
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TfrmQzSetupGridColors*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->rbSelectedColumns()->click();
        // These must be all the columns the picker offers; leaving one out would give a list of
        // names instead.
        TickColumns(dialog, {U("ID"), U("NAME"), U("DEPT"), U("QTY"), U("BORN"), U("ACTIVE")});
        dialog->btColumns()->click();
        EXPECT_TRUE(dialog->rbAllColumns()->isChecked());
        EXPECT_FALSE(dialog->btColumns()->isEnabled());
        Button(dialog, U("Отмена"))->click();
    });
    EXPECT_FALSE(TfrmQzSetupGridColors::Execute(&grid, &rules));
    EXPECT_TRUE(rules.Rule(0).DataField.isEmpty());
}

TEST(ColumnPicker, TicksWholeFieldNames) {
    std::vector<TFilterField> fields(3);
    fields[0].FieldName = U("ID");
    fields[0].DisplayLabel = U("Код");
    fields[1].FieldName = U("PARENTID");
    fields[1].DisplayLabel = U("Родитель");
    fields[2].FieldName = U("HIDDEN");
    fields[2].Use = false;
    TfrmQzSelectFields picker;
    // The trailing comma adds no name, and the field with Use off gets no row, so three fields
    // give two items.
    picker.LoadPSCFields(fields, U("PARENTID,"));
    QListWidget* list = picker.FieldList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), U("Код"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked); // "ID" only ends "PARENTID"
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(picker.SelectFields(), U("PARENTID"));
    list->item(0)->setCheckState(Qt::Checked);
    // With every offered field ticked the answer is empty, which the dialog takes as all columns.
    EXPECT_EQ(picker.SelectFields(), QString());

    auto ds = MakePeople();
    ds->FieldByName(U("QTY"))->SetVisible(false);
    ds->FieldByName(U("NAME"))->SetDisplayLabel(U("Фамилия"));
    // Loading again replaces the earlier items. The name matches regardless of case, and the
    // answer uses the dataset's own spelling.
    picker.LoadFields(*ds, U("name"));
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(1)->text(), U("Фамилия"));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(picker.SelectFields(), U("NAME"));
}

TEST(RulesWithoutAGrid, OfferTheGivenFields) {
    TGridColors rules;
    rules.Add(Named("Первое", ""));
    std::vector<TFilterField> fields(2);
    fields[0].FieldName = U("AMOUNT");
    fields[0].DataType = TFieldType::ftFloat;
    fields[1].FieldName = U("NOTE");
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TfrmQzSetupGridColors*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Builder().Fields().size(), 2u);
        EXPECT_EQ(dialog->Builder().Fields()[0].DataType, TFieldType::ftFloat);
        // "Настройка..." builds the condition anew in the builder's own dialog.
        dialog->Builder().AddItem();
        WhenModal(
            [dialog](QWidget* builderDialog) {
                EXPECT_TRUE(dialog->Builder().Items().empty());
                TFilterCondition c;
                c.FieldName = U("AMOUNT");
                // This template takes no value, so a field name is enough for a complete
                // condition.
                c.Template = ftIsNull;
                dialog->Builder().AddItem();
                dialog->Builder().SetItem(0, c);
                builderDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            },
            dialog);
        dialog->btSetup()->click();
        EXPECT_EQ(dialog->edCondition()->text(), U("AMOUNT is null"));
        dialog->rbSelectedColumns()->click();
        // One of two fields is ticked, so the name itself is kept rather than the empty answer for
        // all.
        TickColumns(dialog, {U("NOTE")});
        dialog->btColumns()->click();
        Button(dialog, U("OK"))->click();
    });
    EXPECT_TRUE(TfrmQzSetupGridColors::Execute(&rules, fields));
    EXPECT_EQ(rules.Rule(0).DataField, U("NOTE"));
    EXPECT_EQ(rules.Rule(0).FilterStr, U("AMOUNT is null"));
}

} // namespace
