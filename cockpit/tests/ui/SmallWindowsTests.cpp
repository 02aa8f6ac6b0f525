// The console's small windows: the open dialog's OK and recent locations, the about box (never
// a second one over itself), and the text window.

#include <SmallWindows.h>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(OpenUrlDialog, OkNeedsTextAndRecentLocationsAreKept) {
    TfrmOpenUrlDialog dialog(QStringLiteral("Отчёты (*.frf)"));
    EXPECT_TRUE(dialog.Location().isEmpty());
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.accept(); // nothing typed: the dialog stays
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.RecentLocations().isEmpty());

    dialog.SetLocation(QStringLiteral("https://vorna.example/прайс"));
    EXPECT_TRUE(dialog.OkEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.SetLocation(QStringLiteral("/home/ivanova/остатки.frf"));
    dialog.accept();
    // Opening one again moves it to the front instead of listing it twice.
    dialog.SetLocation(QStringLiteral("https://vorna.example/прайс"));
    dialog.accept();
    EXPECT_EQ(dialog.RecentLocations(), QStringList({QStringLiteral("https://vorna.example/прайс"),
                                                     QStringLiteral("/home/ivanova/остатки.frf")}));
    EXPECT_EQ(dialog.Location(), QStringLiteral("https://vorna.example/прайс"));

    for (int i = 0; i < OpenDialogMruLimit + 5; ++i) {
        dialog.SetLocation(QStringLiteral("файл %1").arg(i));
        dialog.accept();
    }
    EXPECT_EQ(dialog.RecentLocations().size(), OpenDialogMruLimit);
    EXPECT_EQ(dialog.RecentLocations().front(), QStringLiteral("файл %1").arg(OpenDialogMruLimit + 4));

    dialog.SetLocation(QString());
    EXPECT_FALSE(dialog.OkEnabled());
}

TEST(AboutBox, ShowsTheTitleAndNeverOpensOverItself) {
    TfrmAbout about(QStringLiteral("VORNA Консоль"));
    EXPECT_EQ(about.TitleText(), QStringLiteral("[ VORNA Консоль ]"));
    EXPECT_TRUE(about.VersionText().startsWith(QStringLiteral("Версия 5.0")));
    about.show();
    about.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &about);
    EXPECT_FALSE(ShowAboutBox(QStringLiteral("VORNA Консоль")));
}

TEST(HintWindow, ShowsTheTextReadOnly) {
    TfrmShowHint window(QStringLiteral("Остатки товаров\nна складах"), HintWindowCaption);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Описание"));
    EXPECT_EQ(window.Text(), QStringLiteral("Остатки товаров\nна складах"));
}

} // namespace

#include <ConsoleApplication.h>

#include <coreui/QzDialogAnswers.h>

#include <stdexcept>

namespace {

TEST(ConsoleApplication, AnErrorOfAnEventHandlerIsShownAndTheConsoleGoesOn) {
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(DeliverShowingErrors([]() -> bool { throw std::runtime_error("Склад не найден"); }));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests().at(0).Text, QStringLiteral("Склад не найден"));
    EXPECT_TRUE(DeliverShowingErrors([] { return true; }));
    EXPECT_EQ(answers.Requests().size(), 1u);
}

} // namespace
