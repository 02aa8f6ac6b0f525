// The real message dialog and the small dialogs on the offscreen platform.

#include "support/ModalDriver.h"

#include "coreui/ModalResults.h"
#include "coreui/QzDialog.h"
#include "coreui/QzDialogs.h"

#include <variant/Exceptions.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Press(QWidget* window, Qt::Key key) {
    QTest::keyClick(window, key);
}

// Only visible buttons count, so the window has to be on screen already. A miss records a test
// failure and gives null.
TCustomQzButton* ButtonCaptioned(QWidget* window, const QString& caption) {
    const auto buttons = window->findChildren<TCustomQzButton*>();
    for (TCustomQzButton* b : buttons)
        if (b->text() == caption && b->isVisible()) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

TEST(MessageDialog, EscOnConfirmAnswersNo) {
    QString caption;
    // The callback is handed over before the call that opens the dialog, because that call does
    // not return until the dialog is closed. Values wanted later are copied out by reference,
    // since the window may be gone by then.
    WhenModal([&](QWidget* w) {
        caption = w->windowTitle();
        Press(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(ConfirmMsg(QStringLiteral("Удалить запись?")));
    EXPECT_EQ(caption, RSConfirm);
}

TEST(MessageDialog, EnterOnConfirmAnswersTheDefaultButton) {
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Return); });
    EXPECT_TRUE(ConfirmMsg(QStringLiteral("Удалить запись?")));
    // The same key gives the opposite answer once btNo is the default, so Enter follows the
    // default button and not a fixed Yes.
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Return); });
    EXPECT_FALSE(ConfirmMsg(QStringLiteral("Удалить запись?"), btNo));
}

TEST(MessageDialog, ClosingYesNoCancelGivesCancel) {
    // Closing the window counts as Cancel, which is a different answer from No.
    WhenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(YesNoCancelMsg(QStringLiteral("Сохранить изменения?")), mrCancel);
    WhenModal([](QWidget* w) { ButtonCaptioned(w, QStringLiteral("Нет"))->click(); });
    EXPECT_EQ(YesNoCancelMsg(QStringLiteral("Сохранить изменения?")), mrNo);
}

TEST(MessageDialog, OkCancelIsTrueOnlyForOk) {
    WhenModal([](QWidget* w) { ButtonCaptioned(w, QStringLiteral("OK"))->click(); });
    EXPECT_TRUE(OkCancelMsg(QStringLiteral("Продолжить?")));
    WhenModal([](QWidget* w) { ButtonCaptioned(w, QStringLiteral("Отмена"))->click(); });
    EXPECT_FALSE(OkCancelMsg(QStringLiteral("Продолжить?")));
}

TEST(MessageDialog, WarningYesNoGivenOkHasNoDefaultAndEscStillAnswersNo) {
    // Starts as true so that the test fails if the callback never runs; the callback clears it
    // before looking at the buttons.
    bool anyDefault = true;
    QWidget* focusedByDialog = nullptr;
    WhenModal([&](QWidget* w) {
        anyDefault = false;
        for (TCustomQzButton* b : w->findChildren<TCustomQzButton*>())
            anyDefault = anyDefault || b->Default();
        focusedByDialog = static_cast<TForm*>(w)->ActiveControl();
        Press(w, Qt::Key_Escape);
    });
    // btOk is not among the Yes and No buttons, so no button becomes the default and none gets the
    // focus. Esc does not depend on the default and still answers No.
    EXPECT_FALSE(WarningYesNoMsg(QStringLiteral("Внимание"), btOk));
    EXPECT_FALSE(anyDefault);
    EXPECT_EQ(focusedByDialog, nullptr);
}

TEST(MessageDialog, ButtonsExpressionReturnsTagsAndZeroWhenClosed) {
    // Each entry is a quoted caption, the number returned when that button is chosen, and options:
    // DEFAULT answers Enter, CANCEL answers Esc, and W sets the width.
    const QString expr = QStringLiteral("'Сохранить' 1 DEFAULT, 'Не сохранять' 2, 'Отмена' 0 CANCEL W=90");
    const auto run = [&] {
        return QzModalDialogClass<TQzModalDialog>().ExecuteEx(
            nullptr, QStringLiteral("Документ"), QStringLiteral("Сохранить?"), expr, diQuestion, true);
    };
    WhenModal([](QWidget* w) { ButtonCaptioned(w, QStringLiteral("Не сохранять"))->click(); });
    EXPECT_EQ(run(), 2);
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Return); });
    EXPECT_EQ(run(), 1);
    WhenModal([](QWidget* w) { w->close(); });
    // Closing gives 0, which is also the tag of the CANCEL button.
    EXPECT_EQ(run(), 0);
    int cancelWidth = 0;
    WhenModal([&](QWidget* w) {
        // The width is read here because the button belongs to the open dialog.
        cancelWidth = ButtonCaptioned(w, QStringLiteral("Отмена"))->width();
        Press(w, Qt::Key_Escape);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cancelWidth, 90);
}

TEST(MessageDialog, AnEmptyExpressionShowsNoButtonsAndClosingGivesCancel) {
    // -1 tells a callback that never ran from a dialog that really has no buttons.
    int buttons = -1;
    WhenModal([&](QWidget* w) {
        buttons = int(w->findChildren<TCustomQzButton*>().size());
        w->close();
    });
    // With no buttons there is no tag to return, so closing gives mrCancel and not the 0 of the
    // test above.
    EXPECT_EQ(QzModalDialogClass<TQzModalDialog>().ExecuteEx(nullptr, QString(), QStringLiteral("x"),
                                                             QString(), diNone, false),
              mrCancel);
    EXPECT_EQ(buttons, 0);
}

// Runs a message dialog, measures its form in OnCreate and closes it once shown.
struct Measured {
    // The text the label really shows, which can be shorter than the text passed in.
    QString text;
    int clientWidth = 0;
    int clientHeight = 0;
    QRect label;
    // Room taken to the left of the message: 40 with the question picture, 0 with diNone.
    int leftWidth = 0;
    QString caption;
    // True if DialogBox() gave the shown window while Execute was running; Measure also checks
    // that it is null afterwards.
    bool formDuringRun = false;
};

Measured Measure(const QStringList& lines, const std::vector<TQzButtonType>& buttons, TDlgImage image,
                 const QString& caption = QString()) {
    Measured m;
    TQzModalDialog dialog;
    dialog.SetText(lines);
    dialog.SetCaption(caption);
    dialog.SetDlgImage(image);
    dialog.Buttons().CreateButtons(buttons, btYes);
    // OnCreate sees the finished layout before the window is shown, so the sizes are taken here.
    // The title and DialogBox() are read later, from the open window.
    dialog.OnCreate = [&](QObject* sender, TQzBaseDialog* form) {
        EXPECT_EQ(sender, &dialog);
        auto* d = qobject_cast<TQzDialog*>(form);
        // ASSERT only leaves this lambda: the dialog still runs, and the sizes in `m` stay 0.
        ASSERT_NE(d, nullptr);
        m.text = d->laText()->text();
        m.clientWidth = d->ClientWidth();
        m.clientHeight = d->ClientHeight();
        m.label = d->laText()->geometry();
        m.leftWidth = d->LeftWidth();
    };
    WhenModal([&](QWidget* w) {
        m.caption = w->windowTitle();
        m.formDuringRun = dialog.DialogBox() == w;
        w->close();
    });
    dialog.Execute();
    EXPECT_EQ(dialog.DialogBox(), nullptr);
    return m;
}

TEST(MessageDialog, OneTrailingLineBreakIsDropped) {
    EXPECT_EQ(Measure({QStringLiteral("Строка")}, {btOk}, diNone).text, QStringLiteral("Строка"));
    // The text behaves as if each line ended in a break and one break were then removed: a line
    // and an empty line give "Строка\n\n", of which "Строка\n" is left.
    EXPECT_EQ(Measure({QStringLiteral("Строка"), QString()}, {btOk}, diNone).text,
              QStringLiteral("Строка\n"));
}

TEST(MessageDialog, AShortMessageWithThreeButtonsIsAsWideAsTheButtons) {
    const Measured m = Measure({QStringLiteral("Да?")}, {btYes, btNo, btCancel}, diQuestion);
    // 225 for the buttons and 20 for the spaces make 245. The client width is then 245 + 16 = 261,
    // and the label gets 245 - 40 = 205.
    const int buttons = 3 * 75 + 4 * 5;
    const int margin = 16;
    EXPECT_EQ(m.leftWidth, 8 + 32);
    EXPECT_EQ(m.clientWidth, buttons + margin);
    EXPECT_EQ(m.label.left(), 8);
    EXPECT_EQ(m.label.width(), buttons - m.leftWidth);
    // The sum is 84. The 32 stands where the long-message test below has the label's height, as
    // one line of text is lower than that.
    EXPECT_EQ(m.clientHeight, 36 + 32 + margin);
    EXPECT_TRUE(m.formDuringRun);
    // No caption was given, so the application's title takes its place.
    EXPECT_EQ(m.caption, ApplicationTitle());
}

TEST(MessageDialog, ALongMessageWrapsAtHalfTheScreen) {
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QString word = QStringLiteral("слово ");
    const Measured m = Measure({word.repeated(200)}, {btOk}, diNone, QStringLiteral("Заголовок"));
    // The label may not pass half the screen but must use more than a quarter: on a screen 800
    // wide, from 201 to 400.
    EXPECT_LE(m.label.width(), half);
    EXPECT_GT(m.label.width(), half / 2);
    EXPECT_GT(m.label.height(), 3 * QFontMetrics(QApplication::font()).height());
    EXPECT_EQ(m.leftWidth, 0);
    EXPECT_EQ(m.clientWidth, m.label.width() + 16);
    // Without a picture the label alone sets the size, with the same 16 and 36 added as for the
    // short message.
    EXPECT_EQ(m.clientHeight, m.label.height() + 16 + 36);
    EXPECT_EQ(m.caption, QStringLiteral("Заголовок"));
}

// A message quoting a value the user pasted (a name of ten thousand letters, with or without
// spaces) or a list of thousands of lines keeps to the screen: the value loses its middle, and
// the words before and after it remain.
TEST(MessageDialog, AMessageTooBigForTheScreenLosesTheMiddleOfItsValue) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString tail = QStringLiteral("' не является числом");
    QStringList lines;
    for (int i = 1; i <= 3000; ++i)
        lines << QStringLiteral("Строка %1 не сохранена").arg(i);
    // The three texts overflow in different ways: one word with no space to wrap at, many words
    // that wrap into too many rows, and too many separate lines. `first` and `last` are the parts
    // that must survive.
    const struct {
        const char* name;
        QStringList text;
        QString first;
        QString last;
    } cases[] = {
        {"one word", {u'\'' + QString(10000, u'ж') + tail}, QStringLiteral("'жжж"), tail},
        {"words", {u'\'' + QStringLiteral("жжж ").repeated(3000) + tail}, QStringLiteral("'жжж жжж"), tail},
        {"lines", lines, QStringLiteral("Строка 1 не сохранена\n"),
         QStringLiteral("\nСтрока 3000 не сохранена")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Measured m = Measure(c.text, {btOk}, diStop, RSError);
        EXPECT_LE(m.label.width(), screen.width() / 2);
        EXPECT_LE(m.clientWidth, screen.width());
        EXPECT_LE(m.clientHeight, screen.height());
        EXPECT_TRUE(m.text.startsWith(c.first)) << m.text.left(100).toStdString();
        EXPECT_TRUE(m.text.endsWith(c.last)) << m.text.right(100).toStdString();
        // U+2026 is the ellipsis character, which marks the place where the middle was cut out.
        EXPECT_TRUE(m.text.contains(QChar(0x2026)));
    }
}

// A short message in a box whose title bar also shows the program's name: the box is as wide as
// its whole title, so the window manager does not cut it ("ИНФОРМ…Консоль").
TEST(MessageDialog, AShortMessageKeepsItsTitleWhole) {
    const QString program = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VORNA Консоль"));
    const Measured m = Measure({QStringLiteral("Готово.")}, {btOk}, diInformation, RSInformation);
    // The display name is global to the application, so the old one is put back before the checks
    // and does not reach other tests.
    QGuiApplication::setApplicationDisplayName(program);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The title is measured in bold, which allows for a title bar that draws it wider than the
    // normal font.
    EXPECT_GT(m.clientWidth, QFontMetrics(bold).horizontalAdvance(QStringLiteral("ИНФОРМАЦИЯ \u2014 VORNA Консоль")));
    // The program's name counts for the width only; the window's own title stays as it was given.
    EXPECT_EQ(m.caption, RSInformation);
}

TEST(MessageDialog, AnExceptionWhileShowingFreesTheFormAndPassesOut) {
    TQzModalDialog dialog;
    // QPointer turns null by itself when the form is destroyed, so it can be checked after Execute
    // has thrown.
    QPointer<TQzBaseDialog> built;
    dialog.OnCreate = [&](QObject*, TQzBaseDialog* form) {
        built = form;
        throw Exception(QStringLiteral("сбой"));
    };
    // The exception itself ends Execute, so no callback is needed to close a dialog. The dialog
    // object outlives it and must no longer point to the form.
    EXPECT_THROW(dialog.Execute(), Exception);
    EXPECT_TRUE(built.isNull());
    EXPECT_EQ(dialog.Form(), nullptr);
}

TEST(InputValueBox, OkTakesTheTextAndCancelLeavesTheValue) {
    QString value = QStringLiteral("старое");
    WhenModal([](QWidget* w) {
        auto* edit = Find<QLineEdit>(w);
        // The old value starts out selected, so the insert below replaces it and does not add to
        // it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("старое"));
        EXPECT_EQ(edit->maxLength(), 255);
        edit->insert(QStringLiteral("новое"));
        Press(w, Qt::Key_Return);
    });
    EXPECT_TRUE(InputValue(QStringLiteral("Поиск"), QStringLiteral("Имя:"), value));
    EXPECT_EQ(value, QStringLiteral("новое"));

    WhenModal([](QWidget* w) {
        // The edit already holds the new text when Esc is pressed, so this shows that the text is
        // copied to `value` only on OK.
        Find<QLineEdit>(w)->insert(QStringLiteral("другое"));
        Press(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(InputValue(QStringLiteral("Поиск"), QStringLiteral("Имя:"), value));
    EXPECT_EQ(value, QStringLiteral("новое"));
}

TEST(SelectFromListBox, AnEmptyListDisablesOkAndClosingGivesMinusOne) {
    // Starts as true, the opposite of what is expected, so a callback that never ran would fail
    // the test.
    bool okEnabled = true;
    WhenModal([&](QWidget* w) {
        okEnabled = ButtonCaptioned(w, QStringLiteral("OK"))->isEnabled();
        w->close();
    });
    EXPECT_EQ(SelectFromList(QStringLiteral("Выберите поле"), {}), -1);
    EXPECT_FALSE(okEnabled);
}

TEST(SelectFromListBox, OkOrADoubleClickChoosesTheItem) {
    const QStringList fields{QStringLiteral("Код"), QStringLiteral("Имя"), QStringLiteral("Дата")};
    WhenModal([](QWidget* w) {
        EXPECT_TRUE(ButtonCaptioned(w, QStringLiteral("OK"))->isEnabled());
        // Enter with nothing clicked returns 0: the first item is selected when the dialog opens.
        Press(w, Qt::Key_Return);
    });
    EXPECT_EQ(SelectFromList(QStringLiteral("Выберите поле"), fields), 0);

    WhenModal([](QWidget* w) {
        auto* list = Find<QListWidget>(w);
        // The item's rectangle is in viewport coordinates, so the mouse events go to the viewport
        // and not to the list itself.
        const QRect r = list->visualItemRect(list->item(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    });
    EXPECT_EQ(SelectFromList(QStringLiteral("Выберите поле"), fields), 2);

    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->size(), QSize(320, 270));
        auto* d = static_cast<TQzDialog*>(w);
        EXPECT_EQ(d->Image()->x(), 3);
        // The picture is 16 wide with 3 on each side, which makes 22.
        EXPECT_EQ(d->LeftWidth(), 2 * 3 + 16);
        ButtonCaptioned(w, QStringLiteral("Отмена"))->click();
    });
    // Cancel gives -1 even though an item was selected, the same answer as closing an empty list.
    EXPECT_EQ(SelectFromList(QStringLiteral("Выберите поле"), fields, &picture), -1);
}

TEST(MemoDialog, OkTakesTheEditedLines) {
    TQzMemoDlg dialog;
    dialog.SetCaption(QStringLiteral("Формула"));
    dialog.SetLines({QStringLiteral("a"), QStringLiteral("b")});
    dialog.SetWordWrap(false);
    WhenModal([](QWidget* w) {
        auto* memo = Find<QPlainTextEdit>(w);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("a\nb"));
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        // The final break counts as the start of one more line, so three lines come back, the last
        // of them empty.
        memo->setPlainText(QStringLiteral("x\ny\n"));
        ButtonCaptioned(w, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(dialog.Execute(), mrOk);
    EXPECT_EQ(dialog.Lines(), QStringList({QStringLiteral("x"), QStringLiteral("y"), QString()}));

    WhenModal([](QWidget* w) {
        Find<QPlainTextEdit>(w)->setPlainText(QStringLiteral("z"));
        Press(w, Qt::Key_Escape);
    });
    // The same dialog object runs a second time. Esc drops the "z" typed into the memo, and the
    // three lines from the first run remain.
    EXPECT_EQ(dialog.Execute(), mrCancel);
    EXPECT_EQ(dialog.Lines().size(), 3);
}

} // namespace
