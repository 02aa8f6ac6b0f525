// The console's small windows: the open dialog's OK and recent locations, the about box (never
// a second one over itself), and the text window.

#include <SmallWindows.h>

#include "support/ModalDriver.h"

#include <corelib/ConsoleSettings.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The windows here are built directly, without the console's main window, and are read back
// through their own accessors. The first test keeps one dialog through all its steps, because each
// accepted location changes the recent list that the later checks count on. The about box tests
// lean on state outside the box: the application's active window, and the install root in the
// shared desk settings, which has to be put back afterwards. Modal windows get their reaction
// arranged beforehand, by WhenModal or by a scripted answer, since nobody is there to close them.
TEST(OpenUrlDialog, OkNeedsTextAndRecentLocationsAreKept) {
    TfrmOpenUrlDialog dialog(QStringLiteral("Отчёты (*.frf)"));
    EXPECT_TRUE(dialog.Location().isEmpty());
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.accept(); // nothing typed: the dialog stays
    // A QDialog starts with result 0, which is Rejected, so this holds only if accept() returned
    // before reaching the base class.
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
    // Before this call the list is "остатки", "прайс", the newest first. Accepting "прайс" again
    // swaps the two and the size stays 2.
    dialog.accept();
    EXPECT_EQ(dialog.RecentLocations(), QStringList({QStringLiteral("https://vorna.example/прайс"),
                                                     QStringLiteral("/home/ivanova/остатки.frf")}));
    EXPECT_EQ(dialog.Location(), QStringLiteral("https://vorna.example/прайс"));

    // The names all differ, so five more than the limit arrive. The last one has i =
    // OpenDialogMruLimit + 4 and must be in front, while the oldest entries drop off the end.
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
    // An assertion, because the refusal below depends on this box being the active window.
    ASSERT_EQ(QApplication::activeWindow(), &about);
    EXPECT_FALSE(ShowAboutBox(QStringLiteral("VORNA Консоль")));
}

TEST(AboutBox, TheLicenseLineShowsWhatIsKnownOrIsLeftOut) {
    const struct {
        const char* owner;
        const char* organization;
        const char* line;
    } cases[] = {{"Иванова М. С.", "ООО \"Демо-магазин\"", "Лицензия: Иванова М. С., ООО \"Демо-магазин\""},
                 {"Иванова М. С.", "", "Лицензия: Иванова М. С."},
                 {" ", "ООО \"Демо-магазин\"", "Лицензия: ООО \"Демо-магазин\""},
                 {"", "", ""}};
    // The blank owner " " counts as none, and the comma appears only between two known parts. With
    // neither part the whole line is empty, without its "Лицензия:" label.
    for (const auto& c : cases)
        EXPECT_EQ(LicenseLine(QString::fromUtf8(c.owner), QString::fromUtf8(c.organization)),
                  QString::fromUtf8(c.line))
            << c.owner << '|' << c.organization;
}

TEST(AboutBox, TheLicenseButtonShowsTheShippedTextAndIsAbsentWithoutIt) {
    QTemporaryDir root;
    const QString saved = DeskClientSettings().Value(TDeskValue::InstallRoot);
    DeskClientSettings().SetValue(TDeskValue::InstallRoot, root.path());
    // The guard also runs when an ASSERT leaves the test early. It is declared after root, so the
    // setting is restored before the folder is removed.
    const auto restore = qScopeGuard([&] { DeskClientSettings().SetValue(TDeskValue::InstallRoot, saved); });
    {
        TfrmAbout about(QStringLiteral("VORNA Консоль"));
        EXPECT_EQ(about.LicenseButton(), nullptr);
    }
    QFile license(root.filePath(LicenseFileName));
    ASSERT_TRUE(license.open(QIODevice::WriteOnly));
    license.write("Лицензионное соглашение демо-сайта");
    // Closing flushes the text to disk before the second box is built.
    license.close();
    TfrmAbout about(QStringLiteral("VORNA Консоль"));
    ASSERT_NE(about.LicenseButton(), nullptr);
    QString shown;
    // This must be arranged before click(), which returns only after the modal window is closed.
    // Whatever window comes up gets closed; if it is of another type, shown stays empty and the
    // comparison fails instead of the test hanging.
    WhenModal([&shown](QWidget* window) {
        if (auto* text = qobject_cast<TfrmShowHint*>(window))
            shown = window->windowTitle() + u'|' + text->Text();
        window->close();
    });
    about.LicenseButton()->click();
    EXPECT_EQ(shown, QStringLiteral("Лицензионное соглашение|Лицензионное соглашение демо-сайта"));
}

TEST(HintWindow, ShowsTheTextReadOnly) {
    TfrmShowHint window(QStringLiteral("Остатки товаров\nна складах"), HintWindowCaption);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Описание"));
    EXPECT_EQ(window.Text(), QStringLiteral("Остатки товаров\nна складах"));
}

} // namespace

#include <ConsoleApplication.h>

#include <coreui/QzDialogAnswers.h>
#include <rpc/BlockTransport.h>

#include <stdexcept>

namespace {

TEST(ConsoleApplication, AnErrorOfAnEventHandlerIsShownAndTheConsoleGoesOn) {
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(DeliverShowingErrors([]() -> bool { throw std::runtime_error("Склад не найден"); }));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests().at(0).Text, QStringLiteral("Склад не найден"));
    EXPECT_TRUE(DeliverShowingErrors([] { return true; }));
    // Still the one box from the error: a handler that succeeds passes its own result through and
    // shows nothing.
    EXPECT_EQ(answers.Requests().size(), 1u);
    // The end of the session is told once elsewhere, as the console goes offline.
    EXPECT_FALSE(DeliverShowingErrors(
        []() -> bool { throw ERpcSessionEnded(QStringLiteral("Сеанс завершен администратором")); }));
    EXPECT_EQ(answers.Requests().size(), 1u);
}

} // namespace
