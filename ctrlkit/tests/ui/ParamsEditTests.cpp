/*
 * Checks the frame that edits a list of parameters: adding, editing, deleting and moving them, and
 * the form in which one parameter's properties are entered. The form is modal, so a test first
 * arms WhenProps with the user's actions and then makes the call that opens the form; message
 * boxes are answered from a list prepared in the same way. The fixture fills the global dictionary
 * list and the global user parameters, from which the form takes its choices. Results are read
 * back from the frame's own Params().
 */
#include "ctrlkit/DictScriptUtils.h"
#include "ctrlkit/fraParamsEditUnit.h"
#include "ctrlkit/frmParamPropsUnit.h"

#include "support/ModalDriver.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Acts in the form "Свойства параметра" that the frame shows next.
void WhenProps(std::function<void(TfrmParamProps*)> user) {
    // The action is moved into the callback because it runs after WhenProps has returned. If
    // another window turns up, the assertion leaves the callback only, and the action is skipped.
    WhenModal([user = std::move(user)](QWidget* window) {
        auto* form = qobject_cast<TfrmParamProps*>(window);
        ASSERT_NE(form, nullptr);
        user(form);
    });
}

void PressOk(TfrmParamProps* form) {
    form->ButtonsPanel()->Buttons()[0]->Control()->click();
}

// Gives each test one dictionary and one user parameter. Both lists are global, so TearDown must
// empty them: the adding test compares the form's choices with exact lists, and a leftover entry
// would break it.
class ParamsEdit : public ::testing::Test {
protected:
    void SetUp() override {
        auto kinds = std::make_shared<TCustomDictionaryItem>(QStringLiteral("KIND"), QStringLiteral("Виды"));
        // Keys and texts stand in the same order: key 2 goes with "Розница", the pair that the
        // editing test puts on its parameter.
        kinds->SetDictParams({"DictType=1", "KeyValues=1,2", "DisplayValues=Опт,Розница"});
        DictionaryList()->Add(kinds);
        auto* user = static_cast<TQzParam*>(
            GlobalUserParams().CreateParam(TFieldType::ftInteger, "FirmID", TParamType::ptInput));
        user->SetDisplayName(QStringLiteral("Фирма пользователя"));
    }
    void TearDown() override {
        DictionaryList()->Clear();
        GlobalUserParams().Clear();
    }
};

} // namespace

TEST_F(ParamsEdit, AddingAParameterTakesWhatTheFormShows) {
    TfraParamsEdit frame;
    WhenProps([](TfrmParamProps* form) {
        // An empty key for "Ввод" comes before the dictionaries, so choosing no dictionary means
        // setting an empty text.
        EXPECT_EQ(form->dxiTag()->Values(), QStringList({"", "KIND"}));
        EXPECT_EQ(form->dxiTag()->Descriptions(), QStringList({"Ввод", "Виды"}));
        // The list shows the user parameter by its display name, but the row stores its name,
        // which is why "FirmID" is set below.
        EXPECT_EQ(form->dxiBindParamName()->Descriptions(), QStringList({"нет", "Фирма пользователя"}));
        form->dxiName()->SetText(QStringLiteral("Limit"));
        // The row holds the field type as the number of the enum value, written as text.
        form->dxiFieldType()->SetText(QString::number(int(TFieldType::ftInteger)));
        form->dxiDisplayName()->SetText(QStringLiteral("Предел"));
        form->dxiHidden()->SetText(QStringLiteral("True"));
        form->dxiValue()->SetText(QStringLiteral("42"));
        form->dxiBindParamName()->SetText(QStringLiteral("FirmID"));
        form->dxiParamEditMask()->SetText(QStringLiteral("999"));
        PressOk(form);
    });
    frame.AddClick();
    ASSERT_EQ(frame.Params().Count(), 1);
    const TQzParam* limit = frame.Params().Items(0);
    EXPECT_EQ(limit->Name(), QStringLiteral("Limit"));
    EXPECT_EQ(limit->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(limit->ParamType(), TParamType::ptInput);
    EXPECT_EQ(limit->OwnDisplayName(), QStringLiteral("Предел"));
    EXPECT_EQ(limit->AsInteger(), 42);
    EXPECT_TRUE(limit->Options() & poHidden);
    EXPECT_EQ(limit->BindParamName(), QStringLiteral("FirmID"));
    EXPECT_EQ(limit->EditMask(), QStringLiteral("999"));
    EXPECT_EQ(frame.Model().rowCount(), 1);
    EXPECT_EQ(frame.FocusedParam(), limit);
}

TEST_F(ParamsEdit, TheFormRefusesABlankNameAndAMissingType) {
    TfraParamsEdit frame;
    // One answer for each expected refusal: first the blank name, then the missing type.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    WhenProps([](TfrmParamProps* form) {
        form->dxiName()->SetText(QStringLiteral("  "));
        PressOk(form);
        // A zero timer runs the next step once the current press has been handled. With the form
        // as its context, the step is dropped if the form is destroyed first.
        QTimer::singleShot(0, form, [form] {
            EXPECT_TRUE(form->isVisible());
            form->dxiName()->SetText(QStringLiteral("Kind"));
            // The name is now valid but the type is still unset. Both were wrong at the first
            // press, which reported the name alone, so the name is checked first.
            PressOk(form);
            QTimer::singleShot(0, form, [form] {
                form->dxiFieldType()->SetText(QString::number(int(TFieldType::ftString)));
                PressOk(form);
            });
        });
    });
    EXPECT_TRUE(frame.AddParam(nullptr));
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Наименование параметра не может быть пустым."));
    EXPECT_EQ(answers.Requests()[1].Text, QStringLiteral("Выберите тип данных."));
}

TEST_F(ParamsEdit, EditingClearsADefaultValueAndADictionary) {
    TQzParams params;
    auto* kind =
        static_cast<TQzParam*>(params.CreateParam(TFieldType::ftString, "Kind", TParamType::ptInput));
    kind->SetValue(Variant(QStringLiteral("2")));
    kind->SetDisplayValue(QStringLiteral("Розница"));
    kind->SetDictID(QStringLiteral("KIND"));
    kind->SetGroupName(QStringLiteral("Отбор"));
    TfraParamsEdit frame;
    frame.SetParams(params);
    WhenProps([](TfrmParamProps* form) {
        EXPECT_EQ(form->dxiTag()->DisplayText(), QStringLiteral("Виды"));
        EXPECT_EQ(form->dxiValue()->Text(), QStringLiteral("2"));
        EXPECT_EQ(form->ValueDisplayText(), QStringLiteral("Розница"));
        EXPECT_EQ(form->dxiHidden()->Text(), QStringLiteral("False"));
        form->dxiTag()->SetText(QString()); // "Ввод"
        form->dxiValue()->SetText(QString());
        PressOk(form);
    });
    frame.PropsClick();
    const TQzParam* edited = frame.Params().Items(0);
    // Only the dictionary and the value were cleared in the form; the display text and the group
    // name must come back empty as well.
    EXPECT_TRUE(edited->DictID().isEmpty());
    EXPECT_TRUE(edited->IsNull());
    EXPECT_TRUE(edited->DisplayValue().isEmpty());
    EXPECT_TRUE(edited->GroupName().isEmpty());
}

TEST_F(ParamsEdit, DeletingTheLastParameterDisablesItsButtons) {
    TQzParams params;
    params.CreateParam(TFieldType::ftString, "Only", TParamType::ptInput);
    TfraParamsEdit frame;
    frame.SetParams(params);
    TQzButtonItems& buttons = frame.btnsParams()->Buttons();
    EXPECT_TRUE(buttons[TfraParamsEdit::btnDelete]->Enabled());
    // The answer has to be in place before DeleteClick, which asks its question during the call.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
    frame.DeleteClick();
    EXPECT_EQ(answers.Requests().at(0).Text, QStringLiteral("Удалить параметр?"));
    EXPECT_EQ(frame.Params().Count(), 0);
    EXPECT_FALSE(buttons[TfraParamsEdit::btnDelete]->Enabled());
    EXPECT_FALSE(buttons[TfraParamsEdit::btnProps]->Enabled());
}

TEST_F(ParamsEdit, MovingAParameterPutsItInTheTargetsPlace) {
    TQzParams params;
    for (const char* name : {"A", "B", "C", "D"})
        params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    TfraParamsEdit frame;
    frame.SetParams(params);
    const auto names = [&frame] {
        QStringList list;
        for (int i = 0; i < frame.Params().Count(); ++i)
            list << frame.Params().Items(i)->Name();
        return list;
    };
    // The target index counts in the finished list: A leaves B, C, D and goes in at index 2,
    // giving B, C, A, D. Moving index 3 to 0 then puts D in front. Both times the focus ends at
    // index 1, beside the moved parameter and not on it.
    frame.MoveParam(0, 2);
    EXPECT_EQ(names(), QStringList({"B", "C", "A", "D"}));
    EXPECT_EQ(frame.FocusedParam()->Name(), QStringLiteral("C"));
    frame.MoveParam(3, 0);
    EXPECT_EQ(names(), QStringList({"D", "B", "C", "A"}));
    EXPECT_EQ(frame.FocusedParam()->Name(), QStringLiteral("B"));
}
