// The message functions and the buttons expression, answered through the answering dialog class
// (no QApplication in this executable: nothing is shown).

#include "coreui/ModalResults.h"
#include "coreui/QzDialogAnswers.h"
#include "coreui/QzDialogs.h"
#include "coreui/QzFileDialogs.h"
#include "coreui/ResStrings.h"

#include <dataset/ClientDataSet.h>

#include <gtest/gtest.h>

namespace {

using A = TQzDialogAnswer;

// These captions serve twice: they are compared with what a box reports in Captions(), and they
// tell A::Press which button to press. A change of a button's text in the library therefore has to
// be followed here, or the answers no longer name a button that exists.
const QString Yes = QStringLiteral("Да");
const QString No = QStringLiteral("Нет");
const QString Ok = QStringLiteral("OK");
const QString Cancel = QStringLiteral("Отмена");

// One row of the table below: how to raise a box, what the box must look like, the answer given to
// it and the result the call must return for that answer.
struct BoxCase {
    const char* name;
    std::function<int()> call; // the function's result as an integer (1/0 for Booleans, 0 for none)
    QString caption;
    TDlgImage image;
    QStringList buttons;
    // Both indexes count from 0 in `buttons`, and -1 means the box has no such button. They may
    // coincide: in "ConfirmMsg default No" the button No, at index 1, is both the default and the
    // cancel button.
    int defaultButton;
    int cancelButton;
    A answer;
    int expected;
};

// Each row wraps its call in a lambda, so nothing is shown until the loop has an answer ready.
// Functions without a result use the comma operator to give 0. In "WarningYesNoMsg given OK" the
// requested default btOk is not among Yes and No, hence -1 as the default index. YesNoCancelMsg
// returns a modal result such as mrNo, while the two-button questions return a Boolean.
TEST(MessageBoxes, EachFunctionShowsItsCaptionPictureButtonsAndDefault) {
    const QString t = QStringLiteral("Текст");
    // clang-format off
    const BoxCase cases[] = {
        {"ErrorMsg", [&] { return ErrorMsg(t), 0; }, RSError, diStop, {Ok}, 0, -1, A::Enter(), 0},
        {"InfoMsg", [&] { return InfoMsg(t), 0; }, RSInformation, diInformation, {Ok}, 0, -1, A::Enter(), 0},
        {"WarningMsg", [&] { return WarningMsg(t), 0; }, RSWarning, diExclamation, {Ok}, 0, -1, A::Enter(), 0},
        {"WarningYesNoMsg", [&] { return int(WarningYesNoMsg(t)); }, RSWarning, diExclamation, {Yes, No}, 0, 1,
         A::Press(Yes), 1},
        {"WarningYesNoMsg given OK", [&] { return int(WarningYesNoMsg(t, btOk)); }, RSWarning, diExclamation,
         {Yes, No}, -1, 1, A::Escape(), 0},
        {"ConfirmMsg", [&] { return int(ConfirmMsg(t)); }, RSConfirm, diQuestion, {Yes, No}, 0, 1, A::Enter(), 1},
        {"ConfirmMsg Esc", [&] { return int(ConfirmMsg(t)); }, RSConfirm, diQuestion, {Yes, No}, 0, 1, A::Escape(), 0},
        {"ConfirmMsg default No", [&] { return int(ConfirmMsg(t, btNo)); }, RSConfirm, diQuestion, {Yes, No}, 1, 1,
         A::Enter(), 0},
        {"YesNoMsg", [&] { return int(YesNoMsg(t)); }, RSQuestion, diQuestion, {Yes, No}, 0, 1, A::Press(No), 0},
        {"YesNoMsg closed", [&] { return int(YesNoMsg(t)); }, RSQuestion, diQuestion, {Yes, No}, 0, 1, A::Close(), 0},
        {"YesNoCancelMsg No", [&] { return YesNoCancelMsg(t); }, RSQuestion, diQuestion, {Yes, No, Cancel}, 0, 2,
         A::Press(No), mrNo},
        {"YesNoCancelMsg Esc", [&] { return YesNoCancelMsg(t); }, RSQuestion, diQuestion, {Yes, No, Cancel}, 0, 2,
         A::Escape(), mrCancel},
        {"YesNoCancelMsg closed", [&] { return YesNoCancelMsg(t); }, RSQuestion, diQuestion, {Yes, No, Cancel}, 0,
         2, A::Close(), mrCancel},
        {"OkCancelMsg OK", [&] { return int(OkCancelMsg(t)); }, RSConfirm, diQuestion, {Ok, Cancel}, 0, 1,
         A::Press(Ok), 1},
        {"OkCancelMsg Отмена", [&] { return int(OkCancelMsg(t)); }, RSConfirm, diQuestion, {Ok, Cancel}, 0, 1,
         A::Press(Cancel), 0},
        {"OkCancelMsg closed", [&] { return int(OkCancelMsg(t)); }, RSConfirm, diQuestion, {Ok, Cancel}, 0, 1,
         A::Close(), 0},
    };
    // clang-format on
    for (const BoxCase& c : cases) {
        // Adds the row's name to failure messages, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        // A new scope for each row, so that Requests() holds just the box of this row and the
        // single answer can't be used up by another one.
        TQzDialogAnswerScope answers({c.answer});
        EXPECT_EQ(c.call(), c.expected);
        // ASSERT, not EXPECT: the next line takes element 0, which must exist.
        ASSERT_EQ(answers.Requests().size(), 1u);
        const TQzDialogRequest& box = answers.Requests()[0];
        EXPECT_EQ(box.Caption, c.caption);
        EXPECT_EQ(box.Text, t);
        EXPECT_EQ(box.DlgImage, c.image);
        EXPECT_EQ(box.Captions(), c.buttons);
        EXPECT_EQ(box.DefaultButton(), c.defaultButton);
        EXPECT_EQ(box.CancelButton(), c.cancelButton);
    }
}

// The folder the box would show, kept instead of opening the desktop's file manager.
class TFolderOpener : public TQzFileDialogService {
public:
    // Only records the folder, which lets the test tell an opened folder from one that was merely
    // offered.
    void OpenFolder(const QString& folder) override { opened << folder; }
    QStringList opened;
};

// The folder reaches the opener just in the row that presses RSOpenFolder; Enter, Esc and closing
// leave the list empty. Comparing the box text with the unchanged `text` shows that FileMsg
// doesn't add the path to it.
TEST(MessageBoxes, AFileBoxOffersItsFolderWithoutNamingIt) {
    // Shared with the installed service, so the test can still read `opened` after handing the
    // object over.
    const auto opener = std::make_shared<TFolderOpener>();
    SetQzFileDialogs(opener);
    const QString folder = QStringLiteral("/home/ivanova/Документы");
    const QString text = QStringLiteral("Отчет записан в файл «Заказы.xlsx».");
    const struct {
        TDlgImage image;
        QString caption;
        A answer;
        QStringList opened;
    } cases[] = {
        {diInformation, RSInformation, A::Press(RSOpenFolder), {folder}},
        {diExclamation, RSWarning, A::Enter(), {}},
        {diStop, RSError, A::Escape(), {}},
        {diInformation, RSInformation, A::Close(), {}},
    };
    for (const auto& c : cases) {
        // One opener serves all rows. Without this the folder recorded by the first row would
        // still be there when the second expects an empty list.
        opener->opened.clear();
        TQzDialogAnswerScope answers({c.answer});
        FileMsg(c.image, text, folder);
        ASSERT_EQ(answers.Requests().size(), 1u);
        const TQzDialogRequest& box = answers.Requests()[0];
        EXPECT_EQ(box.Caption, c.caption);
        EXPECT_EQ(box.DlgImage, c.image);
        EXPECT_EQ(box.Text, text);
        EXPECT_EQ(box.Captions(), (QStringList{Ok, RSOpenFolder}));
        // The default is OK at index 0, which is why Enter in the second row opens nothing.
        EXPECT_EQ(box.DefaultButton(), 0);
        EXPECT_EQ(opener->opened, c.opened);
    }
    // The service is global to the program, so the local opener is taken out again for the tests
    // that follow.
    SetQzFileDialogs(nullptr);
}

// The placeholders are those of printf: %s and %d take the arguments in order and %% gives one
// percent sign, so "%d%%" with 50 becomes "50%".
TEST(MessageBoxes, FormattedVariantsFormatTheirText) {
    // Answers are used up in the order of the calls below: two for the plain messages, then No for
    // ConfirmMsgFmt and Yes for YesNoMsgFmt. Reordering the calls means reordering this list.
    TQzDialogAnswerScope answers({A::Enter(), A::Enter(), A::Press(No), A::Press(Yes)});
    ErrorMsgFmt(QStringLiteral("Файл %s не найден (%d)"), {QStringLiteral("a.txt"), 2});
    InfoMsgFmt(QStringLiteral("%d%%"), {50});
    EXPECT_FALSE(ConfirmMsgFmt(QStringLiteral("Удалить %s?"), {QStringLiteral("x")}));
    EXPECT_TRUE(YesNoMsgFmt(QStringLiteral("%s и %s"), {QStringLiteral("a"), QStringLiteral("b")}));
    const auto& r = answers.Requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].Text, QStringLiteral("Файл a.txt не найден (2)"));
    EXPECT_EQ(r[0].Caption, RSError);
    EXPECT_EQ(r[1].Text, QStringLiteral("50%"));
    EXPECT_EQ(r[2].Text, QStringLiteral("Удалить x?"));
    EXPECT_EQ(r[2].Caption, RSConfirm);
    EXPECT_EQ(r[3].Text, QStringLiteral("a и b"));
    EXPECT_EQ(r[3].Caption, RSQuestion);
}

// ErrorRes shows the stored string as it stands, with %s left in, while ErrorResFrm fills the
// placeholder. The third box has nothing to do with the table: it checks that the second argument
// of ErrorMsg arrives as the help context.
TEST(MessageBoxes, StringTableErrorsAndHelpContext) {
    AddResString(4711, QStringLiteral("Нет доступа к %s"));
    TQzDialogAnswerScope answers({A::Enter(), A::Enter(), A::Enter()});
    ErrorRes(4711);
    ErrorResFrm(4711, {QStringLiteral("базе")});
    ErrorMsg(QStringLiteral("x"), 77);
    // Removed before the first assertion, so that a failing ASSERT, which leaves the test at once,
    // can't leave the string behind in the shared table.
    RemoveResString(4711);
    const auto& r = answers.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Text, QStringLiteral("Нет доступа к %s"));
    EXPECT_EQ(r[1].Text, QStringLiteral("Нет доступа к базе"));
    EXPECT_EQ(r[1].Caption, RSError);
    EXPECT_EQ(r[2].HelpContext, 77);
    // With its string removed, the number loads as an empty text and not as an error.
    EXPECT_EQ(LoadStr(4711), QString());
}

// Scopes nest like a stack: while the inner one lives it answers the boxes, and its end brings the
// outer one back with its own answer still unused.
TEST(MessageBoxes, TheScopePutsThePreviousClassBack) {
    const auto original = GlobalMsgDialogClass();
    {
        TQzDialogAnswerScope outer({A::Enter()});
        {
            TQzDialogAnswerScope inner({A::Press(No)});
            EXPECT_FALSE(YesNoMsg(QStringLiteral("inner")));
        }
        EXPECT_TRUE(YesNoMsg(QStringLiteral("outer")));
        // One request, not two: the box answered by the inner scope was recorded there and not
        // here.
        EXPECT_EQ(outer.Requests().size(), 1u);
    }
    // Compared after both scopes have ended, when the class in force must be the very object found
    // at the start.
    EXPECT_EQ(GlobalMsgDialogClass(), original);
}

// A program's own dialog class changes every box without touching the callers.
class TLoudDialog : public TQzModalDialog {
public:
    using TQzModalDialog::TQzModalDialog;
    // Static because the test never holds a dialog: the instances come from the class object, and
    // what they showed has to outlive them.
    static inline QStringList shown;

protected:
    // Stands in for showing the window. The text is a list of lines, joined here with a bar so
    // that the split is visible: "две\r\nстроки" is recorded as "две|строки". Setting mrYes is
    // what makes ConfirmMsg return true.
    void DoExecute(int& modalResult, QObject*) override {
        shown << Caption() + QLatin1String(": ") + Text().join(QLatin1Char('|'));
        modalResult = mrYes;
    }
};

TEST(MessageBoxes, ReplacingTheGlobalClassChangesEveryBox) {
    const auto original = GlobalMsgDialogClass();
    SetGlobalMsgDialogClass(std::make_shared<TQzModalDialogClassOf<TLoudDialog>>());
    InfoMsg(QStringLiteral("две\r\nстроки"));
    const bool answer = ConfirmMsg(QStringLiteral("да?"));
    // Put back before the checks, so the replaced class is out of force whatever they find.
    SetGlobalMsgDialogClass(original);
    EXPECT_TRUE(answer);
    EXPECT_EQ(TLoudDialog::shown,
              QStringList({QStringLiteral("ИНФОРМАЦИЯ: две|строки"), QStringLiteral("ПОДТВЕРДИТЕ: да?")}));
}

// Each button is a quoted caption followed by its tag and options. The tags 1, 2 and 0 differ from
// the positions 0, 1 and 2 on purpose of the checks below: a result of 1 can't be mistaken for the
// index of the first button.
const QString SaveExpr = QStringLiteral("'Сохранить' 1 DEFAULT, 'Не сохранять' 2, 'Отмена' 0 CANCEL W=90");

// Runs one expression with one answer. The global class is asked for after the scope has been set
// up, so it is the answering one. The requests are copied to `seen` because the scope, and its
// list with it, ends with this function.
int RunExpr(const QString& expr, const A& answer, std::vector<TQzDialogRequest>* seen = nullptr) {
    TQzDialogAnswerScope answers({answer});
    const int result = GlobalMsgDialogClass()->ExecuteEx(
        nullptr, QStringLiteral("Документ"), QStringLiteral("Сохранить изменения?"), expr, diQuestion, false);
    if (seen) *seen = answers.Requests();
    return result;
}

TEST(ButtonsExpression, ReturnsTheTagOfThePressedButtonAndZeroWhenClosed) {
    std::vector<TQzDialogRequest> seen;
    // Press with a number takes the position of the button: position 0 is "Сохранить", whose tag 1
    // is the result.
    EXPECT_EQ(RunExpr(SaveExpr, A::Press(0), &seen), 1);
    ASSERT_EQ(seen.size(), 1u);
    const TQzDialogRequest& box = seen[0];
    EXPECT_EQ(box.Captions(), QStringList({QStringLiteral("Сохранить"), QStringLiteral("Не сохранять"),
                                           QStringLiteral("Отмена")}));
    EXPECT_EQ(box.DefaultButton(), 0);
    EXPECT_EQ(box.CancelButton(), 2);
    EXPECT_EQ(box.Buttons[2].Tag, 0);
    // Buttons built from an expression carry a tag and no modal result, so the tag is what
    // distinguishes them.
    EXPECT_EQ(box.Buttons[1].ModalResult, mrNone);
    EXPECT_EQ(box.Caption, QStringLiteral("Документ"));

    EXPECT_EQ(RunExpr(SaveExpr, A::Press(1)), 2);
    EXPECT_EQ(RunExpr(SaveExpr, A::Press(2)), 0);
    EXPECT_EQ(RunExpr(SaveExpr, A::Enter()), 1);
    // Esc and closing act as the cancel button and return its tag, which is 0 in this expression.
    EXPECT_EQ(RunExpr(SaveExpr, A::Escape()), 0);
    EXPECT_EQ(RunExpr(SaveExpr, A::Close()), 0);
    // Without a cancel button closing gives the modal result itself.
    EXPECT_EQ(RunExpr(QStringLiteral("'A' 5, 'B' 6"), A::Close()), mrCancel);
    EXPECT_EQ(RunExpr(QString(), A::Close(), &seen), mrCancel);
    EXPECT_TRUE(seen.at(0).Buttons.empty());
}

// Traces the loose parts of the syntax in one string. Words and a number ahead of the first
// caption are skipped, keywords ignore case, W and Width mean the same, blanks around "=" are
// allowed, and buttons may be divided by a semicolon, a comma or nothing.
TEST(ButtonsExpression, Grammar) {
    TQzButtonItems items;
    TCustomQzModalDialog::ParseButtonsExpr(
        items,
        QStringLiteral("7 CANCEL w=3 'It''s'#33 -4 width = 120 default; 'Б' 1.5 x - 'В' $1F cancel Cancel"));
    ASSERT_EQ(items.Count(), 3);
    // A doubled quote inside the literal gives one quote, and #33 adds the character with code 33,
    // the exclamation mark: 'It''s'#33 reads as It's!
    EXPECT_EQ(items[0]->Caption(), QStringLiteral("It's!"));
    EXPECT_EQ(items[0]->Tag(), -4);
    EXPECT_EQ(items[0]->Width(), 120);
    EXPECT_TRUE(items[0]->Default());
    EXPECT_FALSE(items[0]->Cancel()); // CANCEL before the first caption has no item
    EXPECT_EQ(items[1]->Caption(), QStringLiteral("Б"));
    // Neither 1.5, which is no integer, nor a minus without a number after it sets the tag, so it
    // keeps its 0.
    EXPECT_EQ(items[1]->Tag(), 0);
    EXPECT_TRUE(items[2]->Cancel());
    // $ introduces a hexadecimal number: $1F is 16 + 15 = 31. The repeated CANCEL after it does no
    // harm.
    EXPECT_EQ(items[2]->Tag(), 31);
    EXPECT_EQ(items[2]->ModalResult(), mrNone);
}

// Syntax errors get a common prefix in front of the message, while the one about too many buttons
// is shown without it.
TEST(ButtonsExpression, ErrorsAreShownInAnErrorBoxAndGiveZero) {
    QString tooMany;
    // Builds 21 buttons. QString::arg replaces both places marked %1, so the first piece is '1' 1
    // and the last '21' 21.
    for (int i = 0; i < 21; ++i)
        tooMany += QStringLiteral("'%1' %1 ").arg(i + 1);
    const struct {
        QString expr;
        QString message;
    } cases[] = {
        {QStringLiteral("'A' 1 W 90"),
         QStringLiteral("Ошибка в описании кнопок: после \"W\" ожидается \"=\"")},
        {QStringLiteral("'A' 1 Width="),
         QStringLiteral("Ошибка в описании кнопок: после \"Width=\" ожидается целое число")},
        {QStringLiteral("'A"), QStringLiteral("Ошибка в описании кнопок: Unterminated string on line 1")},
        {tooMany, QStringLiteral("Too many buttons ( >= 20)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr.toStdString());
        TQzDialogAnswerScope answers({A::Enter()});
        // The one Enter in the scope is spent on the error box. The dialog asked for isn't shown
        // at all, as the single request below proves.
        EXPECT_EQ(GlobalMsgDialogClass()->ExecuteEx(nullptr, QString(), QString(), c.expr, diNone, true), 0);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Caption, RSError);
        EXPECT_EQ(answers.Requests()[0].Text, c.message);
    }
}

// A break ends a line and doesn't start another, so "a\r\n" is one line and "a\r\n\r\n" is two,
// the second empty; "\r\n" counts as one break. Joining puts CRLF after the last line too, which
// makes the two functions match: {"a", ""} gives back "a\r\n\r\n".
TEST(DialogText, LinesSplitAtEveryKindOfBreakAndJoinWithCrLf) {
    EXPECT_EQ(QzSplitLines(QStringLiteral("a\r\nb\nc\rd")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(QzSplitLines(QStringLiteral("a\r\n")), QStringList({"a"}));
    EXPECT_EQ(QzSplitLines(QStringLiteral("a\r\n\r\n")), QStringList({"a", ""}));
    EXPECT_TRUE(QzSplitLines(QString()).isEmpty());
    EXPECT_EQ(QzJoinLines({"a", ""}), QStringLiteral("a\r\n\r\n"));
}

// A dialog that hasn't been executed has its buttons but neither a form nor a box yet, so both
// pointers are null.
TEST(DialogComponent, StartsWithOkAndCancelAndNoDefault) {
    TQzModalDialog dialog;
    const TQzButtonItems& b = dialog.Buttons();
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b[0]->Caption(), Ok);
    EXPECT_FALSE(b[0]->Default());
    EXPECT_TRUE(b[1]->Cancel());
    EXPECT_EQ(dialog.DlgImage(), diNone);
    EXPECT_EQ(dialog.Form(), nullptr);
    EXPECT_EQ(dialog.DialogBox(), nullptr);
    // Picture and image kind are kept in step: setting a picture switches the kind to diUser, and
    // setting the kind to diNone drops the picture.
    dialog.SetPicture(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_EQ(dialog.DlgImage(), diUser);
    dialog.SetDlgImage(diNone);
    EXPECT_TRUE(dialog.Picture().isNull());
}

// The dialog merely refers to the data set, and the test owns it. Destroying it while the dialog
// lives must reset the reference, or the dialog would be left with a dangling pointer.
TEST(DialogComponent, DataSetReferenceIsClearedWhenTheDataSetGoes) {
    TCustomQzDBModalDialog dialog;
    auto dataSet = std::make_unique<TClientDataSet>();
    dialog.SetDataSet(dataSet.get());
    EXPECT_EQ(dialog.DataSet(), dataSet.get());
    dataSet.reset();
    EXPECT_EQ(dialog.DataSet(), nullptr);
}

} // namespace
