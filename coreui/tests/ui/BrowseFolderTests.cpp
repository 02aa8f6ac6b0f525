// The folder picker: the real dialog on the offscreen platform, and the answers that stand in
// for it.

#include "support/ModalDriver.h"

#include "coreui/QzBrowseFolder.h"
#include "coreui/QzBrowseFolderAnswers.h"
#include "coreui/QzDialogAnswers.h"

#include <variant/Exceptions.h>

#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary directory with three subfolders. The directory is deleted
// together with the fixture, so nothing carries over between tests.
struct Folders : ::testing::Test {
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }

    Folders() {
        for (const char* name : {"архив", "закрытая", "открытая"})
            QDir(dir.path()).mkpath(QString::fromUtf8(name));
    }
};

// Reports a missing button with ADD_FAILURE because the ASSERT macros can't be used in a function
// that returns a value.
QPushButton* Button(QWidget* window, const QString& caption) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == caption) return button;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// Selects the folder through the tree's model, as a click on its row would, so the dialog's change
// handlers run.
void Choose(QWidget* window, const QString& path) {
    auto* tree = Find<QTreeView>(window);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_TRUE(model);
    tree->setCurrentIndex(model->index(path));
}

// The labels have no names to look for. The status line is told from the title by its text format,
// which is plain text for the status line alone.
QString StatusLine(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->textFormat() == Qt::PlainText) return label->text();
    return {};
}

TEST_F(Folders, ChoosingAFolderAndPressingOkGivesItsPath) {
    QString title;
    // The lambda may capture locals by reference, because it runs while BrowseForFolder below is
    // still blocking this function.
    WhenModal([&](QWidget* w) {
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->textFormat() != Qt::PlainText) title = label->text();
        Choose(w, Path(QStringLiteral("архив")));
        Button(w, QStringLiteral("OK"))->click();
    });
    // Both input and output: it names the folder to start from and receives the chosen one.
    QString folder = dir.path();
    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Папка архива"), true, folder));
    EXPECT_EQ(folder, Path(QStringLiteral("архив")));
    EXPECT_EQ(title, QStringLiteral("Папка архива"));
}

// Each call needs its own WhenModal queued ahead of it. The folder is compared after three
// refusals in a row, then Enter accepts the starting folder without any selection.
TEST_F(Folders, CancelEscOrClosingLeaveTheFolderUnchangedAndEnterTakesIt) {
    QString folder = Path(QStringLiteral("архив"));
    WhenModal([&](QWidget* w) {
        // Another folder is selected first, so the check shows that Cancel discards a selection
        // and not just that nothing was chosen.
        Choose(w, Path(QStringLiteral("открытая")));
        Button(w, QStringLiteral("Отмена"))->click();
    });
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Папка"), false, folder));
    WhenModal([](QWidget* w) { w->close(); });
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Папка"), true, folder));
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Папка"), true, folder));
    EXPECT_EQ(folder, Path(QStringLiteral("архив")));
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Папка"), true, folder));
    EXPECT_EQ(folder, Path(QStringLiteral("архив")));
}

// OnAcceptChange decides for each selected folder whether OK is enabled, so a refusal lasts until
// the next selection. OnChange reports the starting folder as well, and also the refused one,
// which is why `seen` has three names.
TEST_F(Folders, ARefusedFolderDisablesOkOnlyWhileItIsChosen) {
    TQzBrowseFolderDialog dialog;
    dialog.SetDirectory(Path(QStringLiteral("архив")));
    QStringList seen;
    dialog.OnAcceptChange = [&](QObject* sender, const QString& folder, bool& accept) {
        EXPECT_EQ(sender, &dialog);
        accept = !folder.endsWith(QStringLiteral("закрытая"));
    };
    dialog.OnChange = [&](QObject*, const QString& folder) { seen << QDir(folder).dirName(); };
    bool initialized = false;
    // The window exists by the time OnInitialized runs, and the last check finds it gone once
    // Execute has returned.
    dialog.OnInitialized = [&](QObject*) { initialized = dialog.DialogWindow() != nullptr; };
    // Each flag starts with the opposite of its expected value, so the test fails if the lambda
    // doesn't run.
    bool okOnArchive = false, okOnLocked = true, okOnOpen = false;
    QString status;
    WhenModal([&](QWidget* w) {
        QPushButton* ok = Button(w, QStringLiteral("OK"));
        okOnArchive = ok->isEnabled();
        Choose(w, Path(QStringLiteral("закрытая")));
        okOnLocked = ok->isEnabled();
        Choose(w, Path(QStringLiteral("открытая")));
        okOnOpen = ok->isEnabled();
        status = StatusLine(w);
        ok->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_TRUE(initialized);
    EXPECT_TRUE(okOnArchive);
    EXPECT_FALSE(okOnLocked);
    EXPECT_TRUE(okOnOpen);
    EXPECT_TRUE(status.endsWith(QStringLiteral("открытая"))) << status.toStdString();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("архив"), QStringLiteral("закрытая"), QStringLiteral("открытая")}));
    EXPECT_EQ(dialog.Directory(), Path(QStringLiteral("открытая")));
    EXPECT_EQ(dialog.DisplayName(), QStringLiteral("открытая"));
    EXPECT_EQ(dialog.DialogWindow(), nullptr);
}

TEST_F(Folders, TheStatusLineShowsStatusTextInPlaceOfThePath) {
    TQzBrowseFolderDialog dialog;
    dialog.SetStatusText(QStringLiteral("Выберите папку"));
    dialog.SetDirectory(Path(QStringLiteral("архив")));
    QString status;
    WhenModal([&](QWidget* w) {
        status = StatusLine(w);
        Button(w, QStringLiteral("Отмена"))->click();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(status, QStringLiteral("Выберите папку"));
}

// The control panel has a name but no path. Pressing OK on it makes Execute return false and
// leaves Directory as it was, while DisplayName does take the name of the place.
TEST(BrowseFolder, APlaceWithoutAFolderIsNeverAChoice) {
    TQzBrowseFolderDialog dialog;
    dialog.SetRootDirectory(fdControlPanel);
    dialog.SetDirectory(QStringLiteral("/tmp"));
    WhenModal([](QWidget* w) { Button(w, QStringLiteral("OK"))->click(); });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Directory(), QStringLiteral("/tmp"));
    EXPECT_EQ(dialog.DisplayName(), QStringLiteral("Панель управления"));
}

// A typed name is looked up in the parent of the selected folder: with "архив" selected,
// "открытая" means the folder next to it and not one inside it.
TEST_F(Folders, ANameTypedInTheEditLineNamesAFolderBesideTheChosenOne) {
    TQzBrowseFolderDialog dialog;
    TOptionsDir options = DefaultOptionsDir();
    options.set(odEditBox);
    dialog.SetOptions(options);
    dialog.SetDirectory(Path(QStringLiteral("архив")));
    // Answers the error box without showing it, so the first click on OK returns and the lambda
    // can go on to type the second name.
    TQzDialogAnswerScope errors({TQzDialogAnswer::Enter()});
    QString shown;
    WhenModal([&](QWidget* w) {
        auto* edit = Find<QLineEdit>(w);
        shown = edit->text();
        edit->setText(QStringLiteral("нет такой"));
        Button(w, QStringLiteral("OK"))->click(); // an error box, the picker stays
        edit->setText(QStringLiteral("открытая"));
        Button(w, QStringLiteral("OK"))->click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(shown, QStringLiteral("архив"));
    EXPECT_EQ(dialog.Directory(), Path(QStringLiteral("открытая")));
    ASSERT_EQ(errors.Requests().size(), 1u);
    EXPECT_EQ(errors.Requests()[0].Text, QStringLiteral("Папка \"нет такой\" не найдена"));
}

// Each case pairs a position with a test of the resulting frame. Centring is allowed to be off by
// two pixels in all, since whole-number coordinates round the centre.
TEST(BrowseFolder, PlacedByPositionInTheWorkArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::pair<TQzFolderPos, std::function<bool(const QRect&)>> cases[] = {
        {fpTopLeft, [&](const QRect& f) { return f.topLeft() == area.topLeft(); }},
        {fpBottomRight, [&](const QRect& f) { return f.bottomRight() == area.bottomRight(); }},
        {fpScreenCenter, [&](const QRect& f) { return (f.center() - area.center()).manhattanLength() <= 2; }},
    };
    for (const auto& [position, placed] : cases) {
        TQzBrowseFolderDialog dialog;
        dialog.SetPosition(position);
        QRect frame;
        WhenModal([&](QWidget* w) {
            // Read before closing, while the window still has its place on the screen.
            frame = w->frameGeometry();
            w->close();
        });
        dialog.Execute();
        EXPECT_TRUE(placed(frame)) << position;
    }
}

// The exception doesn't leave Execute: its text goes to an error box, and the picker can still be
// used. No directory was set, so OK returns the root.
TEST(BrowseFolder, AnErrorOfAHandlerIsShownAndThePickerGoesOn) {
    TQzBrowseFolderDialog dialog;
    dialog.OnInitialized = [](QObject*) { throw Exception(QStringLiteral("Нет доступа")); };
    TQzDialogAnswerScope errors({TQzDialogAnswer::Enter()});
    WhenModal([](QWidget* w) { Button(w, QStringLiteral("OK"))->click(); });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Directory(), QStringLiteral("/"));
    ASSERT_EQ(errors.Requests().size(), 1u);
    EXPECT_EQ(errors.Requests()[0].Text, QStringLiteral("Нет доступа"));
}

// Each call takes the next answer. A folder that doesn't exist counts as no choice and leaves
// `folder` alone, and a call with no answer left throws.
TEST_F(Folders, AnswersStandInForThePicker) {
    TQzBrowseFolderAnswerScope answers({TQzBrowseFolderAnswer::Choose(Path(QStringLiteral("архив"))),
                                        TQzBrowseFolderAnswer::Cancel(),
                                        TQzBrowseFolderAnswer::Choose(Path(QStringLiteral("нет такой")))});
    QString folder = dir.path();
    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Папка архива"), false, folder));
    EXPECT_EQ(folder, Path(QStringLiteral("архив")));
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Ещё раз"), true, folder));
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Третий"), true, folder));
    EXPECT_EQ(folder, Path(QStringLiteral("архив")));
    EXPECT_THROW(BrowseForFolder(QStringLiteral("Лишний"), true, folder), Exception);

    const auto& requests = answers.Requests();
    // Four requests for three answers: the call that threw was recorded too. Its style option,
    // like the others, follows the second argument of BrowseForFolder.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].Title, QStringLiteral("Папка архива"));
    EXPECT_EQ(requests[0].Directory, dir.path());
    EXPECT_EQ(requests[0].Position, fpScreenCenter);
    EXPECT_FALSE(requests[0].Options.test(odNewDialogStyle));
    EXPECT_TRUE(requests[1].Options.test(odNewDialogStyle));
    EXPECT_TRUE(requests[1].Options.test(odStatusAvailable));
}

TEST_F(Folders, AnAnswerCannotPressADisabledOk) {
    TQzBrowseFolderAnswerScope answers({TQzBrowseFolderAnswer::Choose(Path(QStringLiteral("закрытая")))});
    // Created while the scope is in force, so this is the answering dialog and not the real one.
    const auto dialog = GlobalBrowseFolderDialogClass()->Create(nullptr);
    QStringList events;
    dialog->OnInitialized = [&](QObject*) { events << QStringLiteral("init"); };
    dialog->OnAcceptChange = [&](QObject*, const QString& folder, bool& accept) {
        events << QDir(folder).dirName();
        accept = !folder.endsWith(QStringLiteral("закрытая"));
    };
    // Choosing a refused folder throws instead of returning false, so a test can't mistake it for
    // a cancelled picker. The log shows that the handlers run as with the real window,
    // initialization first.
    EXPECT_THROW(dialog->Execute(), Exception);
    EXPECT_EQ(events, (QStringList{QStringLiteral("init"), QStringLiteral("закрытая")}));
}

} // namespace
