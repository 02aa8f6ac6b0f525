// The speed form: its controls move into a real window for a run and back afterwards, a second
// run while one is going (or while shown modelessly) answers 0, the window's final size is kept
// for the next run, and a speed form destroyed during its run ends it with cancel.

#include "clientkit/SpeedForm.h"

#include <coreui/ModalResults.h>
#include <coreui/QzButton.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A speed form holding an edit and an OK button.
struct SpeedForm : ::testing::Test {
    QWidget host;
    std::unique_ptr<TSpeedForm> speed = std::make_unique<TSpeedForm>(&host);
    QLineEdit* edit = new QLineEdit(speed->ScrollBox());
    TQzButton* ok = new TQzButton(speed->ScrollBox());

    void SetUp() override {
        ok->SetModalResult(mrOk);
        ok->move(10, 40);
        speed->SetCaption(QStringLiteral("Выбор"));
    }

    // Runs `step` inside the next modal run.
    static void During(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }
};

} // namespace

TEST_F(SpeedForm, StartsHiddenAtItsDefaultSize) {
    EXPECT_FALSE(speed->isVisible());
    EXPECT_EQ(speed->size(), QSize(200, 150));
    EXPECT_EQ(speed->ScrollArea()->geometry(), QRect(4, 23, 192, 123));
    EXPECT_EQ(speed->Form(), nullptr);
    speed->SetBounds(0, 0, 50, 10); // never smaller than the frame allows
    EXPECT_EQ(speed->size(), QSize(104, 28));
}

TEST_F(SpeedForm, ModalRunMovesTheControlsIntoAWindowAndBackAndCanBeEnteredAgain) {
    int nested = -5;
    During([&] {
        ASSERT_NE(speed->Form(), nullptr);
        EXPECT_TRUE(speed->Form()->isAncestorOf(edit));
        EXPECT_EQ(speed->Form()->windowTitle(), QStringLiteral("Выбор"));
        nested = speed->ShowModal(); // already running: 0 at once
        ok->click();
    });
    EXPECT_EQ(speed->ShowModal(), mrOk);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(speed->ModalResult(), mrOk);
    EXPECT_EQ(speed->Form(), nullptr);
    EXPECT_TRUE(speed->isAncestorOf(edit));

    During([&] { speed->Close(); }); // the same dialog again, closed from code
    EXPECT_EQ(speed->ShowModal(), mrCancel);
    EXPECT_TRUE(speed->isAncestorOf(ok));
}

TEST_F(SpeedForm, ShownModelesslyItRefusesAModalRunUntilClosed) {
    speed->Show();
    ASSERT_NE(speed->Form(), nullptr);
    EXPECT_TRUE(speed->Form()->isVisible());
    EXPECT_EQ(speed->ShowModal(), 0);
    EXPECT_EQ(speed->ModalResult(), -1);
    speed->Close();
    EXPECT_EQ(speed->Form(), nullptr);
    EXPECT_TRUE(speed->isAncestorOf(edit));
}

TEST_F(SpeedForm, AResizedDialogOpensAtItsNewSizeNextTime) {
    speed->SetBorderStyle(TSpeedForm::bsSizeable);
    During([&] {
        speed->Form()->resize(300, 200);
        ok->click();
    });
    speed->ShowModal();
    EXPECT_EQ(speed->size(), QSize(308, 227));
    QSize client;
    During([&] {
        client = speed->ScrollArea()->size();
        speed->Close();
    });
    speed->ShowModal();
    EXPECT_EQ(client, QSize(300, 200));
}

TEST_F(SpeedForm, CloseQueryMayKeepTheWindowOpen) {
    bool allow = false;
    QStringList events;
    speed->Event(TSpeedForm::feCloseQuery) = [&](TTaskBarForm*, QEvent* event) {
        events << QStringLiteral("CloseQuery");
        event->setAccepted(allow);
    };
    speed->Event(TSpeedForm::feClose) = [&](TTaskBarForm*, QEvent*) { events << QStringLiteral("Close"); };
    speed->Event(TSpeedForm::feCreate) = [&](TTaskBarForm* form, QEvent*) {
        EXPECT_NE(form, nullptr);
        events << QStringLiteral("Create");
    };
    During([&] {
        speed->Form()->close();
        EXPECT_TRUE(speed->Form()->isVisible());
        allow = true;
        speed->Form()->close();
    });
    EXPECT_EQ(speed->ShowModal(), mrCancel);
    EXPECT_EQ(events, (QStringList{QStringLiteral("Create"), QStringLiteral("CloseQuery"),
                                   QStringLiteral("CloseQuery"), QStringLiteral("Close")}));
}

TEST_F(SpeedForm, DestroyedDuringItsRunItEndsTheRunWithCancel) {
    QPointer<QLineEdit> control(edit);
    During([&] { speed.reset(); });
    auto* running = speed.get();
    EXPECT_EQ(running->ShowModal(), mrCancel);
    EXPECT_EQ(speed, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(control.isNull()); // the controls went with the window
}

TEST_F(SpeedForm, MinimisedStateAndForeignActiveControlsAreRefused) {
    speed->SetWindowState(TSpeedForm::wsMinimized);
    EXPECT_EQ(speed->WindowState(), TSpeedForm::wsNormal);
    speed->SetWindowState(TSpeedForm::wsMaximized);
    EXPECT_EQ(speed->WindowState(), TSpeedForm::wsMaximized);
    QLineEdit outside(&host);
    speed->SetActiveControl(&outside);
    EXPECT_EQ(speed->ActiveControl(), nullptr);
    speed->SetActiveControl(edit);
    EXPECT_EQ(speed->ActiveControl(), edit);
}

// Shown, the window's picture goes onto paper at its size on the screen and a control of the
// window takes the focus; hidden, neither happens.
TEST_F(SpeedForm, PrintsItsWindowAndFocusesItsControls) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("form.pdf"));
    QLineEdit stranger;
    {
        QPdfWriter pdf(file);
        speed->PrintOn(pdf); // hidden: nothing to print, the file stays unopened
    }
    EXPECT_FALSE(speed->SetFocusedControl(edit));
    speed->Show();
    EXPECT_TRUE(speed->SetFocusedControl(edit));
    EXPECT_FALSE(speed->SetFocusedControl(&stranger));
    {
        QPdfWriter pdf(file);
        speed->PrintOn(pdf);
    }
    speed->Close();
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
}

// Printing opens the printing module beside the kit: on a machine without a default printer the
// user hears that, not that printing is missing.
TEST_F(SpeedForm, PrintsOnTheDefaultPrinterThroughThePrintingModule) {
    speed->Show();
    try {
        speed->Print();
    } catch (const EPrinterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Принтер по умолчанию не выбран"));
    }
    speed->Close();
}
