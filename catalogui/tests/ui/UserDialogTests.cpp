// The user account dialog: what it shows of an account (never a password), what OK writes back,
// the password confirmation, the working time and period checks, empty masked fields, the
// administrator's day flags, and OK only with a name.

#include "catalogui/fmUserDialog.h"

#include "support/ModalDriver.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <variant/SysUtils.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Bit 0 is day 1, so five working days are bits 0 to 4: 1 + 2 + 4 + 8 + 16 = 0x1F.
constexpr std::uint8_t MondayToFriday = 0x1F;

// The password is a marker: the tests look for this exact text to show that the dialog didn't
// touch it. PasswordStored keeps its default, with which an empty password field raises no
// question on OK.
TUserParams Cashier() {
    TUserParams user;
    user.Name = Q("petrov");
    user.Password = Q("kept-by-the-caller");
    user.Hint = Q("Петров, кассир");
    user.Weight = 3;
    user.BeginTime = EncodeTime(9, 0, 0, 0);
    user.EndTime = EncodeTime(18, 30, 0, 0);
    user.BeginDate = EncodeDate(2026, 1, 12);
    user.EndDate = EncodeDate(2026, 12, 31);
    user.DayFlags = MondayToFriday;
    return user;
}

// Gives the panel's item and not its widget, because the tests read Enabled() from the item and go
// through Control() to click.
TQzButtonItem* OkButton(TfmUserDialog* dialog) {
    return dialog->ButtonsPanel()->Buttons()[0];
}

TfmUserDialog* Dialog(QWidget* window) {
    auto* dialog = qobject_cast<TfmUserDialog*>(window);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

// What done(mrOk) says of the dialog as it stands: the error shown, empty when it closed.
QString RefusalOf(TfmUserDialog& dialog) {
    // done(mrOk) runs the same checks as the button, with no modal loop needed. The scope answers
    // whatever dialog comes up, and a recorded request is what marks a refusal. The dialog stays
    // usable afterwards, so a test can correct a field and ask again.
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    dialog.done(mrOk);
    if (answers.Requests().empty()) {
        EXPECT_EQ(dialog.ModalResult(), mrOk);
        return {};
    }
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    return answers.Requests().front().Text;
}

} // namespace

TEST(UserDialog, ShowsTheAccountWithoutItsPasswordAndKeepsThePasswordWhenUntouched) {
    TUserParams user = Cashier();
    // Starts as true, so the false expected after OK shows that the flag is written back and not
    // just left as it was.
    user.PasswordChanged = true;
    WhenModal([](QWidget* window) {
        TfmUserDialog* dialog = Dialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), Q("Учетная запись"));
        EXPECT_EQ(dialog->edName()->text(), Q("petrov"));
        EXPECT_TRUE(dialog->edPassword()->text().isEmpty());
        EXPECT_TRUE(dialog->edConfirm()->text().isEmpty());
        EXPECT_EQ(dialog->edPassword()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog->edHint()->text(), Q("Петров, кассир"));
        EXPECT_EQ(dialog->seWeight()->value(), 3);
        EXPECT_EQ(dialog->edBeginTime()->text(), Q("09:00"));
        EXPECT_EQ(dialog->edEndTime()->text(), Q("18:30"));
        EXPECT_EQ(dialog->edBeginDate()->text(), Q("12.01.2026"));
        EXPECT_EQ(dialog->edEndDate()->text(), Q("31.12.2026"));
        EXPECT_EQ(dialog->cbDay(1)->text(), Q("&1 Понедельник"));
        EXPECT_TRUE(dialog->cbDay(5)->isChecked());
        EXPECT_FALSE(dialog->cbDay(6)->isChecked());
        EXPECT_FALSE(dialog->GetIsAdmin());
        dialog->edHint()->setText(Q("Петров, старший кассир"));
        dialog->seWeight()->setValue(4);
        // Day 6 adds 0x20 and day 1 takes away 0x01, so the flags go from 0x1F to 0x3E.
        dialog->cbDay(6)->setChecked(true);
        dialog->cbDay(1)->setChecked(false);
        dialog->edEndTime()->setText(QString()); // "  :  ": no end
        OkButton(dialog)->Control()->click();
    });
    ASSERT_TRUE(ShowUserDialog(user, false));
    EXPECT_EQ(user.Password, Q("kept-by-the-caller"));
    EXPECT_FALSE(user.PasswordChanged);
    EXPECT_EQ(user.Hint, Q("Петров, старший кассир"));
    EXPECT_EQ(user.Weight, 4);
    EXPECT_EQ(user.DayFlags, 0x3E);
    // Times are fractions of a day held as floating point, and this one has been through the
    // field's text, so it is compared with a tolerance. An empty field gives an exact zero.
    EXPECT_DOUBLE_EQ(user.BeginTime, EncodeTime(9, 0, 0, 0));
    EXPECT_EQ(user.EndTime, 0);
    EXPECT_DOUBLE_EQ(user.EndDate, EncodeDate(2026, 12, 31));
}

TEST(UserDialog, ATypedPasswordIsWrittenBackOnlyWhenConfirmed) {
    TfmUserDialog dialog;
    TUserParams user = Cashier();
    dialog.ReadParams(user, false);
    EXPECT_FALSE(dialog.PasswordEdited());
    QTest::keyClicks(dialog.edPassword(), Q("secret-1"));
    QTest::keyClicks(dialog.edConfirm(), Q("secret-2"));
    EXPECT_TRUE(dialog.PasswordEdited());
    EXPECT_EQ(RefusalOf(dialog), RSPasswordConfirmError);
    dialog.edConfirm()->setText(Q("secret-1"));
    EXPECT_EQ(RefusalOf(dialog), QString());
    dialog.WriteParams(user);
    EXPECT_EQ(user.Password, Q("secret-1"));
    EXPECT_TRUE(user.PasswordChanged);

    // Cancelling writes nothing back.
    TUserParams other = Cashier();
    WhenModal([](QWidget* window) {
        TfmUserDialog* d = Dialog(window);
        ASSERT_NE(d, nullptr);
        // The confirmation stays empty, so the two fields differ. Cancelling must still go
        // through, since the match matters for OK alone.
        QTest::keyClicks(d->edPassword(), Q("x"));
        d->edName()->setText(Q("sidorov"));
        d->ButtonsPanel()->Buttons()[1]->Control()->click();
    });
    EXPECT_FALSE(ShowUserDialog(other, false));
    EXPECT_EQ(other.Name, Q("petrov"));
    EXPECT_EQ(other.Password, Q("kept-by-the-caller"));
    EXPECT_FALSE(other.PasswordChanged);
}

TEST(UserDialog, PeriodsThatEndBeforeTheyBeginAreRefused) {
    struct Case {
        const char* name;
        const char* beginTime;
        const char* endTime;
        const char* beginDate;
        const char* endDate;
        bool refused;
    };
    // A pair is compared only when both of its ends are given, and times and dates are judged
    // separately. A shift past midnight, 18:00 to 09:00, counts as reversed, while a period that
    // begins and ends on the same date is accepted. "25:99" is read as no time, which leaves 09:00
    // as a lone end.
    const Case cases[] = {
        {"night shift", "18:00", "09:00", "", "", true},
        {"only a start time", "18:00", "", "", "", false},
        {"only an end time", "", "09:00", "", "", false},
        {"day shift", "09:00", "18:00", "", "", false},
        {"dates reversed", "", "", "01.02.2026", "01.01.2026", true},
        {"only an end date", "", "", "", "01.01.2026", false},
        {"one day", "", "", "01.01.2026", "01.01.2026", false},
        {"an invalid time counts as none", "25:99", "09:00", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so no field or result is carried over from the one before.
        TfmUserDialog dialog;
        TUserParams user;
        user.Name = Q("petrov");
        dialog.ReadParams(user, false);
        dialog.edBeginTime()->setText(Q(c.beginTime));
        dialog.edEndTime()->setText(Q(c.endTime));
        dialog.edBeginDate()->setText(Q(c.beginDate));
        dialog.edEndDate()->setText(Q(c.endDate));
        EXPECT_EQ(RefusalOf(dialog), c.refused ? RSWrongPeriod : QString());
    }
}

TEST(UserDialog, EmptyMaskedFieldsAreStoredAsZero) {
    TfmUserDialog dialog;
    TUserParams user = Cashier();
    dialog.ReadParams(user, false);
    // Clearing a masked field removes the digits, but the separators of the mask stay in its text.
    // WriteParams has to take such a text as no value, and the zeros must replace the times and
    // dates that user still holds.
    for (QLineEdit* edit :
         {dialog.edBeginTime(), dialog.edEndTime(), dialog.edBeginDate(), dialog.edEndDate()})
        edit->clear();
    dialog.WriteParams(user);
    EXPECT_EQ(user.BeginTime, 0);
    EXPECT_EQ(user.EndTime, 0);
    EXPECT_EQ(user.BeginDate, 0);
    EXPECT_EQ(user.EndDate, 0);
}

TEST(UserDialog, TheAdministratorWorksEveryDayAndKeepsHisTimes) {
    TfmUserDialog dialog;
    TUserParams admin = Cashier();
    admin.Name = Q("admin");
    dialog.ReadParams(admin, true);
    EXPECT_TRUE(dialog.GetIsAdmin());
    EXPECT_FALSE(dialog.edBeginTime()->isEnabled());
    EXPECT_FALSE(dialog.edEndDate()->isEnabled());
    EXPECT_FALSE(dialog.cbDay(7)->isEnabled());
    // setChecked also works on a disabled box, which blocks user input alone. The flags written
    // must still be AdminDayFlags, whatever the boxes say.
    dialog.cbDay(7)->setChecked(true);
    dialog.WriteParams(admin);
    EXPECT_EQ(admin.DayFlags, AdminDayFlags);
    // The fields are disabled, yet their values are written back as they were read and not as
    // zero.
    EXPECT_DOUBLE_EQ(admin.BeginTime, EncodeTime(9, 0, 0, 0));
    EXPECT_DOUBLE_EQ(admin.EndDate, EncodeDate(2026, 12, 31));

    dialog.SetIsAdmin(false);
    EXPECT_TRUE(dialog.cbDay(7)->isEnabled());
    EXPECT_FALSE(dialog.GetIsAdmin());
    // 0x41 is bit 0 and bit 6, so it tests both ends of the mapping, day 1 and day 7, on the way
    // in and on the way out.
    dialog.SetDayFlags(0x41);
    EXPECT_TRUE(dialog.cbDay(1)->isChecked());
    EXPECT_TRUE(dialog.cbDay(7)->isChecked());
    EXPECT_EQ(dialog.GetDayFlags(), 0x41);
}

TEST(UserDialog, OkOnlyWithAName) {
    TfmUserDialog dialog;
    dialog.ReadParams(TUserParams{}, false);
    // The button has to be right as soon as an empty account is loaded, before any typing. After
    // that it follows the name field both ways.
    EXPECT_FALSE(OkButton(&dialog)->Enabled());
    dialog.edName()->setText(Q("petrov"));
    EXPECT_TRUE(OkButton(&dialog)->Enabled());
    dialog.edName()->clear();
    EXPECT_FALSE(OkButton(&dialog)->Enabled());
}

// A new account (no password stored yet) left without a password is questioned on OK, with the
// reason; "Нет" goes back to the password, "Да" saves it so. A kept password, or a typed one,
// asks nothing.
TEST(UserDialog, ANewAccountWithoutAPasswordIsQuestionedOnOk) {
    TfmUserDialog dialog;
    TUserParams user;
    user.Name = Q("sidorov");
    // This flag makes the account count as new. With its default value the same empty password
    // field would ask nothing.
    user.PasswordStored = false;
    dialog.ReadParams(user, false);
    dialog.show();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        dialog.done(mrOk);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSUserWithoutPassword.arg(Q("sidorov")));
        EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("пустые пароли не разрешены")));
        // The default button is "Нет", so pressing Enter without reading doesn't save an account
        // with no password.
        EXPECT_EQ(answers.Requests()[0].Captions().value(answers.Requests()[0].DefaultButton()), Q("Нет"));
    }
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        // The same dialog is asked again: the earlier "Нет" isn't remembered, so the question
        // comes up a second time, and now the dialog closes with mrOk.
        dialog.done(mrOk);
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_EQ(dialog.ModalResult(), mrOk);

    TfmUserDialog typed;
    // Still the account with no stored password, so it is the typed and confirmed one that keeps
    // the question away.
    typed.ReadParams(user, false);
    typed.edPassword()->setText(Q("пароль-1"));
    typed.edConfirm()->setText(Q("пароль-1"));
    EXPECT_EQ(RefusalOf(typed), QString());

    TfmUserDialog kept;
    kept.ReadParams(Cashier(), false);
    EXPECT_EQ(RefusalOf(kept), QString());
}
