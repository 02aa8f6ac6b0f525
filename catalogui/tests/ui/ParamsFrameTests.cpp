/*
 * Drives the parameter frame and its type dialog through their real widgets. A frame test loads
 * two parameters into the inspector, and for adding or editing registers a handler for the dialog
 * before calling the frame's click method, since that call opens the window. Message boxes are
 * answered from a queue held by an answer scope, which must likewise exist before the click.
 * Results are then read back from the inspector's parameters and rows.
 */
#include "catalogui/fraParams.h"
#include "catalogui/frmParamType.h"

#include "support/ModalDriver.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Fills the next parameter type dialog and confirms it.
void WhenTypeDialog(const QString& name, const QString& caption, int typeIndex) {
    // Captures by value: the handler runs when the dialog opens, after this function has returned
    // and its arguments are gone.
    WhenModal([=](QWidget* window) {
        auto* dialog = qobject_cast<TfrmParamType*>(window);
        // A failed ASSERT leaves only this lambda, not the test that registered it.
        ASSERT_NE(dialog, nullptr);
        dialog->NameEdit()->setText(name);
        dialog->CaptionEdit()->setText(caption);
        // A negative index keeps the type the dialog opens with.
        if (typeIndex >= 0) dialog->TypeGroup()->button(typeIndex)->setChecked(true);
        dialog->ButtonsPanel()->Buttons()[0]->Control()->click();
    });
}

// Firm (a string) and Note (a memo).
void SetSample(TfraParams& frame) {
    TQzParams params;
    params.CreateParamEx(TFieldType::ftString, "Firm", "Фирма", QString(), 0, TParamType::ptInput);
    params.CreateParamEx(TFieldType::ftMemo, "Note", "Заметка", QString(), 0, TParamType::ptInput);
    frame.Inspector()->SetParams(params);
}

} // namespace

TEST(ParamTypeDialog, OffersSevenTypesAndKeepsTheChoiceForOthers) {
    TfrmParamType dialog;
    EXPECT_EQ(dialog.TypeGroup()->buttons().size(), 7);
    EXPECT_EQ(dialog.GetDataType(), TFieldType::ftInteger);
    dialog.SetDataType(TFieldType::ftTime);
    EXPECT_EQ(dialog.GetDataType(), TFieldType::ftTime);
    dialog.SetDataType(TFieldType::ftMemo);
    // Memo is not among the offered types, so setting it leaves the earlier choice, ftTime, in
    // place.
    EXPECT_EQ(dialog.GetDataType(), TFieldType::ftTime);
}

TEST(ParamsFrame, AddsAParameterOfTheChosenType) {
    TfraParams frame;
    SetSample(frame);
    // The test has focused no row yet, so there is nothing to delete or edit.
    EXPECT_FALSE(frame.ButtonBar()->Buttons()[TfraParams::btnDelete]->Enabled());
    EXPECT_FALSE(frame.ButtonBar()->Buttons()[TfraParams::btnProps]->Enabled());
    WhenTypeDialog(QStringLiteral("From"), QStringLiteral("С даты"), 4);
    frame.AddClick();
    TQzParams& params = frame.Inspector()->Params();
    // Stops here when nothing was added, because Items(2) below needs a third parameter.
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.Items(2)->Name(), QStringLiteral("From"));
    EXPECT_EQ(params.Items(2)->DataType(), TFieldType::ftDate);
    EXPECT_EQ(params.Items(2)->ParamType(), TParamType::ptInput);
    EXPECT_EQ(params.Items(2)->OwnDisplayName(), QStringLiteral("С даты"));
    EXPECT_EQ(frame.Inspector()->GetParamRowCount(), 3);
}

TEST(ParamsFrame, ANameTakenInAnyLetterCaseIsRefused) {
    TfraParams frame;
    SetSample(frame);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    WhenTypeDialog(QStringLiteral("firm"), QString(), -1);
    frame.AddClick();
    // "firm" clashes with "Firm", so the list stays at two although the dialog was confirmed.
    EXPECT_EQ(frame.Inspector()->Params().Count(), 2);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Параметр с именем \"firm\" уже существует!"));
}

TEST(ParamsFrame, EditingKeepsItsOwnNameAndTakesTheChosenType) {
    TfraParams frame;
    SetSample(frame);
    // Editing works on the focused row, here index 1.
    frame.Inspector()->SetFocusedRow(frame.Inspector()->GetParamRows(1)); // the memo
    EXPECT_TRUE(frame.ButtonBar()->Buttons()[TfraParams::btnProps]->Enabled());
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmParamType*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("Note"));
        EXPECT_EQ(dialog->GetDataType(), TFieldType::ftInteger); // a memo is not offered
        dialog->CaptionEdit()->setText(QStringLiteral("Примечание"));
        dialog->ButtonsPanel()->Buttons()[0]->Control()->click();
    });
    frame.PropsClick();
    const TQzParam* note = frame.Inspector()->Params().Items(1);
    EXPECT_EQ(note->Name(), QStringLiteral("Note"));
    // Confirming without picking a type still writes the dialog's type back, so the memo becomes
    // an integer. The unchanged name "Note" is not taken for a duplicate of itself.
    EXPECT_EQ(note->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(frame.Inspector()->GetParamRows(1)->Caption(), QStringLiteral("Примечание"));
}

TEST(ParamsFrame, DeletesTheFocusedParameterWhenTheUserAgrees) {
    TfraParams frame;
    SetSample(frame);
    frame.Inspector()->SetFocusedRow(frame.Inspector()->GetParamRows(0));
    // Used up in order: the first DeleteClick gets "Нет" and removes nothing, the second gets
    // "Да".
    TQzDialogAnswerScope answers(
        {TQzDialogAnswer::Press(QStringLiteral("Нет")), TQzDialogAnswer::Press(QStringLiteral("Да"))});
    frame.DeleteClick();
    EXPECT_EQ(frame.Inspector()->Params().Count(), 2);
    frame.DeleteClick();
    EXPECT_EQ(answers.Requests()[1].Text, QStringLiteral("Удалить параметр Firm?"));
    ASSERT_EQ(frame.Inspector()->Params().Count(), 1);
    // Note has moved up from index 1 to 0.
    EXPECT_EQ(frame.Inspector()->Params().Items(0)->Name(), QStringLiteral("Note"));
    EXPECT_EQ(frame.Inspector()->GetParamRowCount(), 1);
}
