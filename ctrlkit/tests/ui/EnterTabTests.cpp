/*
 * Checks a component that turns a plain Enter into a move to the next control of its form, apart
 * from controls put on its exception list. Tests build a small form, fill the list, call Loaded,
 * and show and activate the window before sending keys, since focus can only be followed in an
 * active window. Other tests look at the list itself: how it drops destroyed controls, and how it
 * is written and read back by control name.
 */
#include "ctrlkit/QzEnterTab.h"

#include <corelib/Filer.h>
#include <coreui/QzDialogAnswers.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Records the key presses the form's own filter sees, as a form with key preview would.
class KeyWatcher : public QObject {
public:
    QList<int> Keys;

protected:
    // Returning false lets the key travel on, so watching does not change what the control
    // receives.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) Keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

// Three controls whose creation order is also their tab order. They and the component are created
// with the form as parent and go away with it, so there is no destructor.
struct EnterForm {
    EnterForm() {
        auto* layout = new QVBoxLayout(&form);
        for (const char* name : {"edFirst", "meNotes", "edLast"}) {
            // The cast gives both branches one pointer type, which the conditional expression
            // requires.
            QWidget* control = QLatin1String(name) == QLatin1String("meNotes")
                                   ? static_cast<QWidget*>(new QPlainTextEdit(&form))
                                   : new QLineEdit(&form);
            control->setObjectName(name);
            layout->addWidget(control);
        }
        first = form.findChild<QLineEdit*>("edFirst");
        notes = form.findChild<QPlainTextEdit*>("meNotes");
        last = form.findChild<QLineEdit*>("edLast");
        enterTab = new TQzEnterTab(&form);
    }
    // A failed ASSERT leaves only this method, not the test that called it.
    void Show() {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void Enter(QWidget* control) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
    }

    QWidget form;
    QLineEdit* first;
    QPlainTextEdit* notes;
    QLineEdit* last;
    TQzEnterTab* enterTab;
};

// Adding a control twice lists it once. The keys then cover the ordinary move, a listed control,
// the wrap from last to first, a modified Enter and the switched-off component.
TEST(EnterTab, EnterMovesToTheNextControlExceptInListedOnes) {
    EnterForm f;
    f.enterTab->AddControl(f.notes);
    f.enterTab->AddControl(f.notes);
    EXPECT_EQ(f.enterTab->ControlCount(), 1);
    f.enterTab->Loaded();
    f.Show();

    f.Enter(f.first);
    EXPECT_EQ(f.form.focusWidget(), f.notes);
    f.Enter(f.notes); // a listed control keeps its Enter
    EXPECT_EQ(f.form.focusWidget(), f.notes);
    EXPECT_EQ(f.notes->toPlainText(), "\n");
    f.Enter(f.last);
    EXPECT_EQ(f.form.focusWidget(), f.first); // round the form, as Tab goes

    f.last->setFocus();
    QTest::keyClick(f.last, Qt::Key_Return, Qt::ControlModifier); // not a plain Enter
    EXPECT_EQ(f.form.focusWidget(), f.last);

    f.enterTab->SetActive(false);
    f.Enter(f.first);
    EXPECT_EQ(f.form.focusWidget(), f.first);
}

TEST(EnterTab, TheFormStillGetsEveryKeyThatIsNotTurnedIntoTab) {
    EnterForm f;
    KeyWatcher watcher;
    // Qt calls event filters in reverse order of installation, so one installed later gets the key
    // ahead of the watcher.
    f.first->installEventFilter(&watcher);
    f.enterTab->Loaded();
    f.Show();
    f.first->setFocus();
    QTest::keyClicks(f.first, "ab");
    QTest::keyClick(f.first, Qt::Key_Return);
    EXPECT_EQ(f.first->text(), "ab");
    // Three keys were sent and two recorded: the Return became a move and did not get this far.
    // Once the component is inactive, it does.
    EXPECT_EQ(watcher.Keys, QList<int>({Qt::Key_A, Qt::Key_B}));
    f.enterTab->SetActive(false);
    f.Enter(f.first);
    EXPECT_EQ(watcher.Keys, QList<int>({Qt::Key_A, Qt::Key_B, Qt::Key_Return}));
}

// Deleting a listed control removes its entry, so the list keeps no dangling pointer and the
// remaining control moves to index 0.
TEST(EnterTab, DestroyedControlsLeaveTheList) {
    EnterForm f;
    f.enterTab->AddControl(f.first);
    f.enterTab->AddControl(f.notes);
    delete f.first;
    ASSERT_EQ(f.enterTab->ControlCount(), 1);
    EXPECT_EQ(f.enterTab->GetControl(0), f.notes);
    f.enterTab->RemoveControl(f.notes);
    EXPECT_EQ(f.enterTab->ControlCount(), 0);
    EXPECT_THROW(f.enterTab->GetControl(0), EListError);
}

TEST(EnterTab, OutListIsStoredByNameAndMissingNamesAreReportedOnce) {
    EnterForm f;
    f.enterTab->AddControl(f.notes);
    f.enterTab->AddControl(f.last);
    f.enterTab->SetActive(false);
    TWriter writer;
    writer.WriteProperties(*f.enterTab);
    // The literal is split because a hex escape takes in any hex digits that follow, and the "A"
    // of "Active" is one. The closing zero byte is built separately, since appending it as a C
    // string would add nothing.
    const QByteArray expected = QByteArray("\x06"
                                           "Active"
                                           "\x08"
                                           "\x07"
                                           "OutList"
                                           "\x01"
                                           "\x02\x02",
                                           19) +
                                "\x06\x07"
                                "meNotes"
                                "\x06\x06"
                                "edLast" +
                                QByteArray(1, '\x00');
    EXPECT_EQ(writer.Data(), expected);

    TWriter withMissing;
    withMissing.WriteStr("OutList");
    withMissing.WriteListBegin();
    // The number matches the four names that follow. Two of them are the same missing name, so two
    // controls and one message are expected.
    withMissing.WriteInteger(4);
    for (const char* name : {"edGone", "meNotes", "edGone", "edFirst"})
        withMissing.WriteString(name);
    withMissing.WriteListEnd();

    EnterForm g;
    // The answer has to be queued before reading, because the message comes up inside
    // ReadProperty.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(0)});
    TReader reader(withMissing.Data());
    reader.ReadProperty(*g.enterTab);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, "edGone is not found!");
    ASSERT_EQ(g.enterTab->ControlCount(), 2);
    // The controls found keep the order of the stream, not that of the form.
    EXPECT_EQ(g.enterTab->GetControl(0), g.notes);
    EXPECT_EQ(g.enterTab->GetControl(1), g.first);
}

} // namespace

namespace {

// A form hosted in a window of its own (as a document window of a work area is): Enter moves on
// through its controls; a control inside a listed one (a grid's cell editor) keeps its Enter;
// controls of the window outside the form are not the component's.
TEST(EnterTab, AHostedFormAndControlsInsideListedOnes) {
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    outer->addWidget(outside);
    auto* form = new QWidget(&window);
    outer->addWidget(form);
    auto* layout = new QVBoxLayout(form);
    auto* first = new QLineEdit(form);
    auto* grid = new QWidget(form);
    auto* cellEditor = new QLineEdit(grid);
    auto* last = new QLineEdit(form);
    for (QWidget* w : {static_cast<QWidget*>(first), grid, static_cast<QWidget*>(last)})
        layout->addWidget(w);
    // Declared after the window, so it is destroyed first, while its form still exists.
    TQzEnterTab enterTab(form);
    enterTab.AddControl(grid);
    enterTab.Loaded();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    // The grid is a plain QWidget, which takes no focus by default, so the move lands on the
    // editor inside it.
    EXPECT_EQ(QApplication::focusWidget(), cellEditor);
    QTest::keyClick(cellEditor, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), cellEditor);
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);
    // Only leaving the control is checked, not which one comes next.
    EXPECT_NE(QApplication::focusWidget(), last);
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), outside);
}

} // namespace
