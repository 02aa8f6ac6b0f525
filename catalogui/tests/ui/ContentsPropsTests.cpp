/*
 * Drives the catalog properties dialog TfrmContentsProps over a catalog held in memory. ReadData
 * fills the controls and WriteData copies them back, and some tests call these two directly, while
 * others go through Execute, which shows the dialog modally and writes only on confirmation.
 * Whatever would wait for a user is answered in advance: the modal window through WhenModal,
 * messages through TQzDialogAnswerScope and file selection through PromptScope. Each of these must
 * be set up before the call that opens the window.
 */
#include "catalogui/frmContentsProps.h"

#include "FakeAppServer.h"
#include "IconFiles.h"
#include "support/ModalDriver.h"

#include "catalogui/FilePrompt.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/fraParamsEditUnit.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A small catalog with one user parameter and one image. The image is red, so it can be followed
// by colour when blue and green ones are added, moved and deleted around it.
struct Catalog {
    Catalog() {
        contents.SetCaption(QStringLiteral("Склад"));
        contents.SetHint(QStringLiteral("Учёт товаров"));
        contents.SetAppVersion(0x01000000);
        TQzContentsRootNode* root = contents.GetRootNode();
        root->UserParams()->CreateParam(TFieldType::ftString, "pFirm", TParamType::ptInput);
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        root->GetImages()->Add(red);
    }
    TQzContents contents;
};

// Puts files into a temporary folder that is removed together with this object, so the returned
// paths are good only while it lives.
class Files {
public:
    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(m_dir.filePath(name));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed, and its buffer flushed, when the local object is destroyed on
        // return, so the caller finds all the bytes on disk.
        return file.fileName();
    }
    // The image format comes from the argument, not from the suffix of the name. The fill is blue,
    // unlike the catalog's own red image.
    QString Picture(const QString& name, int width, int height, const char* format) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// Answers the file prompts with `files` until the end of the scope.
class PromptScope {
public:
    // Installing the handler yields the one it replaces, which is kept for the destructor. The
    // handler records into this object through its address, so the object must stay where it was
    // built. The list of requests is declared before m_previous and therefore already exists when
    // the handler is installed.
    explicit PromptScope(QStringList files)
        : m_previous(SetOpenFilePrompt([files, this](QWidget*, const TOpenFileRequest& request) {
              requests.push_back(request);
              return files;
          })) {}
    // Putting the earlier handler back lets scopes nest, as long as they end in the reverse of the
    // order in which they began.
    ~PromptScope() { SetOpenFilePrompt(m_previous); }
    std::vector<TOpenFileRequest> requests;

private:
    TOpenFilePrompt m_previous;
};

// Clicks the real button, so the dialog's own handling of it runs. In these tests button 0
// confirms and button 1 cancels.
void Press(TfrmContentsProps* dialog, int button) {
    dialog->ButtonsPanel()->Buttons()[button]->Control()->click();
}

} // namespace

TEST(ContentsProps, WithoutAConnectionTheDialogIsNotShown) {
    Catalog c;
    // No FakeAppServer exists in this test, so Execute shows a message in place of the dialog; the
    // queued answer closes that message.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(TfrmContentsProps::Execute(&c.contents, false, QString(), false));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSNeedAppServerConnection);
}

TEST(ContentsProps, EditsTheCatalogAndWritesBackOnlyWhenConfirmed) {
    // The two names supplied here are what the database picker offers. The server is a local of
    // the test, so it lasts through both calls of Execute.
    FakeAppServer server({QStringLiteral("Склад"), QStringLiteral("Бухгалтерия")});
    Catalog c;
    const TGUID id = c.contents.GetID();
    // Registered first, because Execute does not return until the dialog is closed; the checks and
    // edits run while it is open.
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmContentsProps*>(window);
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Новое приложение"));
        // Disabled under the arguments Execute receives below; the calls that pass false leave
        // this button usable.
        EXPECT_FALSE(dialog->tbEditDisabled()->isEnabled());
        for (int part = 0; part < 4; ++part)
            EXPECT_EQ(dialog->seVersion(part)->value(), part == 0 ? 1 : 0);
        EXPECT_EQ(dialog->edCaption()->text(), QStringLiteral("Склад"));
        ASSERT_EQ(dialog->cbDatabase()->count(), 2);
        EXPECT_EQ(dialog->cbDatabase()->itemText(1), QStringLiteral("Бухгалтерия"));
        EXPECT_EQ(dialog->lvImages()->count(), 1);
        EXPECT_EQ(dialog->ParamsFrame()->Params().Count(), 1);
        // Part 3 is the lowest byte, so 7 turns 0x01000000 into 0x01000007, which prints as
        // 1.0.0.7.
        dialog->seVersion(3)->setValue(7);
        dialog->edCaption()->setText(QStringLiteral("Склад 2"));
        dialog->edHint()->setText(QStringLiteral("Учёт"));
        dialog->edHelpFile()->setText(QStringLiteral("sklad.chm"));
        dialog->cbDatabase()->setCurrentText(QStringLiteral("Бухгалтерия"));
        dialog->tbHidden()->click();
        dialog->ParamsFrame()->Params().CreateParam(TFieldType::ftInteger, "pYear", TParamType::ptInput);
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmContentsProps::Execute(&c.contents, true, QStringLiteral("Новое приложение"), true));
    EXPECT_EQ(c.contents.GetAppVersion(), 0x01000007u);
    EXPECT_EQ(AppVersionToStr(c.contents.GetAppVersion()), QStringLiteral("1.0.0.7"));
    EXPECT_EQ(c.contents.GetCaption(), QStringLiteral("Склад 2"));
    EXPECT_EQ(c.contents.GetHint(), QStringLiteral("Учёт"));
    EXPECT_EQ(c.contents.GetHelpFile(), QStringLiteral("sklad.chm"));
    // The edits change the catalog in place and it keeps its identity.
    EXPECT_EQ(c.contents.GetID(), id);
    TQzContentsRootNode* root = c.contents.GetRootNode();
    EXPECT_FALSE(root->Visible());
    // pFirm from the fixture and pYear from the dialog. The chosen database is not counted here,
    // because it is stored in Params() and not in UserParams().
    EXPECT_EQ(root->UserParams()->Count(), 2);
    const TQzParam* database = root->Params()->FindParam(QStringLiteral("pQzDB"));
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->DisplayName(), QStringLiteral("База данных"));
    EXPECT_EQ(database->Value().ToString(), QStringLiteral("Бухгалтерия"));
    EXPECT_EQ(root->GetImages()->Count(), 1);

    // Cancelled: nothing changes.
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmContentsProps*>(window);
        dialog->edCaption()->setText(QStringLiteral("другое"));
        dialog->tbEditDisabled()->click();
        Press(dialog, 1);
    });
    EXPECT_FALSE(TfrmContentsProps::Execute(&c.contents, false, QString(), false));
    EXPECT_EQ(c.contents.GetCaption(), QStringLiteral("Склад 2"));
    // The button was clicked before cancelling, yet the flag is still 0; the same click followed
    // by WriteData gives 1 in the next test.
    EXPECT_EQ(root->GetFlag(), 0);
}

TEST(ContentsProps, TheDatabaseParameterFollowsThePicker) {
    Catalog c;
    TQzParams& params = *c.contents.GetRootNode()->Params();
    TfrmContentsProps dialog;
    dialog.ReadData(&c.contents, false);
    // No server supplies names in this test, so the database is entered as text.
    dialog.cbDatabase()->setCurrentText(QStringLiteral("Склад"));
    dialog.tbEditDisabled()->click();
    dialog.WriteData();
    ASSERT_NE(params.FindParam(QStringLiteral("pQzDB")), nullptr);
    EXPECT_EQ(c.contents.GetRootNode()->GetFlag(), 1);

    // A second dialog reads the catalog anew, which shows that the choice was really stored and
    // not just left in the first dialog's controls.
    TfrmContentsProps again;
    again.ReadData(&c.contents, false);
    EXPECT_EQ(again.cbDatabase()->currentText(), QStringLiteral("Склад"));
    EXPECT_TRUE(again.tbEditDisabled()->isChecked());
    // Choosing "qzdb" removes the parameter instead of storing that name in it.
    again.cbDatabase()->setCurrentText(QStringLiteral("qzdb"));
    again.WriteData();
    EXPECT_EQ(params.FindParam(QStringLiteral("pQzDB")), nullptr);
}

TEST(ContentsProps, TheHelpFileIsAPlainNameOfTheHelpFolder) {
    Catalog c;
    TfrmContentsProps dialog;
    dialog.ReadData(&c.contents, false);
    {
        // The chosen file need not exist: only the last part of its path goes into the field.
        PromptScope prompt({QStringLiteral("/elsewhere/docs/guide.chm")});
        dialog.btnHelpFile()->click();
        EXPECT_EQ(dialog.edHelpFile()->text(), QStringLiteral("guide.chm"));
        ASSERT_EQ(prompt.requests.size(), 1u);
        EXPECT_EQ(prompt.requests[0].Filter, QStringLiteral("Файлы справки (*.html *.htm *.chm *.hlp)"));
    }
    // A path typed by hand is not shortened as a chosen one is. Confirming is refused with a
    // message, and the result stays mrNone, so the dialog remains open.
    dialog.edHelpFile()->setText(QStringLiteral("../../etc/passwd"));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    dialog.done(mrOk);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("без пути")));
    EXPECT_EQ(dialog.ModalResult(), mrNone);
}

TEST(ContentsProps, AnIconFileReplacesTheIconOfItsSize) {
    Catalog c;
    Files files;
    const QByteArray small = IconFile({{16, Qt::red}});
    const QByteArray large = IconFile({{32, Qt::green}, {48, Qt::blue}});
    TfrmContentsProps dialog;
    dialog.ReadData(&c.contents, false);
    // The sizes in the file decide which icon it replaces: the 16 pixel file ends up as icon 1,
    // the one with 32 and 48 as icon 0. The order of loading does not matter.
    dialog.LoadIconFile(files.Write(QStringLiteral("small.ico"), small));
    {
        PromptScope prompt({files.Write(QStringLiteral("large.ico"), large)});
        dialog.btnChangeIcon()->click();
    }
    {
        // Not an icon: an error, and the icons stay.
        PromptScope prompt({files.Write(QStringLiteral("broken.ico"), QByteArray("\0\0\1\0\1\0", 6))});
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        dialog.btnChangeIcon()->click();
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    dialog.WriteData();
    // Compared byte for byte: the file is stored as it was read, with both of its sizes, and not
    // encoded again.
    EXPECT_EQ(c.contents.GetIcon(0), large);
    EXPECT_EQ(c.contents.GetIcon(1), small);

    // A stored icon that cannot be read is shown as none and kept as it is.
    c.contents.SetIcon(0, QByteArray("garbage"));
    TfrmContentsProps again;
    again.ReadData(&c.contents, false);
    again.WriteData();
    EXPECT_EQ(c.contents.GetIcon(0), QByteArray("garbage"));
}

TEST(ContentsProps, PicturesAreAddedMovedAndDeleted) {
    Catalog c;
    Files files;
    TfrmContentsProps dialog;
    dialog.ReadData(&c.contents, false);
    QListWidget* list = dialog.lvImages();
    // The catalog's image is in the list but not selected, so there is nothing to delete yet.
    EXPECT_FALSE(dialog.btnDeleteImage()->isEnabled());

    // A 48x16 strip gives three images, a 20x20 icon one at 16x16, a module nothing.
    {
        PromptScope prompt({files.Picture(QStringLiteral("strip.bmp"), 48, 16, "BMP"),
                            files.Write(QStringLiteral("icon.ico"), IconFile({{20, Qt::green}})),
                            files.Write(QStringLiteral("tool.exe"), QByteArray("MZ"))});
        dialog.btnAddImage()->click();
        EXPECT_TRUE(prompt.requests[0].Multiple);
    }
    // One image was there, the strip adds 48 / 16 = 3, the icon adds 1 and the module 0, which
    // makes 5. The order is now red, three blue, green. The module is passed over without a
    // message.
    ASSERT_EQ(dialog.Images().Count(), 5);
    EXPECT_EQ(dialog.Images().Image(1).pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(dialog.Images().Image(4).pixelColor(8, 8), QColor(Qt::green));
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(4)->text(), QStringLiteral("4"));

    // Inserted at the selected image; an unknown format stops after what came before it.
    list->setCurrentRow(0);
    EXPECT_TRUE(dialog.btnDeleteImage()->isEnabled());
    {
        PromptScope prompt({files.Picture(QStringLiteral("one.png"), 16, 16, "PNG"),
                            files.Write(QStringLiteral("notes.txt"), QByteArray("text")),
                            files.Picture(QStringLiteral("two.png"), 16, 16, "PNG")});
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        dialog.btnAddImage()->click();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Формат \"TXT\" не поддерживается"));
    }
    // Only one.png was added, 5 + 1 = 6: the text file ended the run, so two.png after it was not
    // taken. The new image stands at 0, where the selection was, and red has moved to 1.
    ASSERT_EQ(dialog.Images().Count(), 6);
    EXPECT_EQ(dialog.Images().Image(0).pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(dialog.Images().Image(1).pixelColor(8, 8), QColor(Qt::red));

    // Moving: onto another image only.
    EXPECT_FALSE(dialog.DropImage(1, 1));
    // -1 stands for a drop that hit no image.
    EXPECT_FALSE(dialog.DropImage(1, -1));
    // The image is taken out and inserted again, not swapped: blue, red, three blue, green becomes
    // four blue, green, red.
    EXPECT_TRUE(dialog.DropImage(1, 5));
    EXPECT_EQ(dialog.Images().Image(5).pixelColor(8, 8), QColor(Qt::red));

    // Deleting every selected image.
    list->clearSelection();
    // The first and the last image are selected together. Removing one shifts the positions after
    // it, so the deletion must not go by positions that are out of date.
    list->item(0)->setSelected(true);
    list->item(5)->setSelected(true);
    dialog.btnDeleteImage()->click();
    EXPECT_EQ(dialog.Images().Count(), 4);
    EXPECT_FALSE(dialog.btnDeleteImage()->isEnabled());

    dialog.WriteData();
    const TContentsImageList& stored = *c.contents.GetRootNode()->GetImages();
    ASSERT_EQ(stored.Count(), 4);
    // Without the two ends of the list, three blue images and then green remain, so green is at 3.
    // A swap in the move above would have left it at 0.
    EXPECT_EQ(stored.Image(3).pixelColor(8, 8), QColor(Qt::green));
}
