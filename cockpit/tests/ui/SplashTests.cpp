// The console's splash: which picture it shows, the package being loaded, and the failed
// packages offered at the end with the question whether to close the console.

#include <Splash.h>

#include <coreui/QzDialogAnswers.h>

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Nothing here loads a real package. Pictures are written to temporary folders and told apart by
// their size when TfrmSplash::LoadPicture reads them back, and loading is played by calling the
// splash's two handlers by hand. The order of those calls matters: the error mark is added to the
// line that the loading call has just set, and failures gather in the splash until AskToClose puts
// them into one box.
void SavePicture(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

TEST(Splash, PictureFromTheBinFolderElseBuiltIn) {
    QTemporaryDir bin;
    const QString folder = bin.path() + u'/';
    const QSize builtIn = TfrmSplash::LoadPicture(folder).size();
    ASSERT_FALSE(builtIn.isEmpty());

    SavePicture(folder + QStringLiteral("Splash.jpg"), QSize(123, 45));
    EXPECT_EQ(TfrmSplash::LoadPicture(folder).size(), QSize(123, 45));
    // Splash.jpg is still in the folder, so getting 200x100 shows that the bmp is preferred to the
    // jpg.
    SavePicture(folder + QStringLiteral("Splash.bmp"), QSize(200, 100));
    EXPECT_EQ(TfrmSplash::LoadPicture(folder).size(), QSize(200, 100));

    // A file that is no picture counts as missing.
    QTemporaryDir broken;
    QFile bad(broken.path() + QStringLiteral("/Splash.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("не картинка");
    bad.close();
    EXPECT_EQ(TfrmSplash::LoadPicture(broken.path() + u'/').size(), builtIn);
}

TEST(Splash, FailedPackagesAreOfferedAtTheEnd) {
    TfrmSplash splash;
    EXPECT_EQ(splash.PackageText(), QStringLiteral("    Загрузка... "));
    {
        // Nothing failed: no box, the console starts.
        TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
        EXPECT_FALSE(splash.AskToClose());
        EXPECT_TRUE(none.Requests().empty());
    }

    // The handler gets a full path, but the line shows only the file name.
    splash.LoadingHandler()(nullptr, QStringLiteral("/opt/vorna/Bin/libFormRun.so"));
    EXPECT_EQ(splash.PackageText(), QStringLiteral("    Загрузка... libFormRun.so"));
    splash.ErrorHandler()(nullptr, QStringLiteral("libFormRun.so"), QStringLiteral("нет файла"));
    EXPECT_EQ(splash.PackageText(), QStringLiteral("    Загрузка... libFormRun.so Ошибка!"));
    splash.LoadingHandler()(nullptr, QStringLiteral("libViews.so"));
    splash.ErrorHandler()(nullptr, QStringLiteral("libViews.so"), QStringLiteral("нет символа"));

    // One answer for each AskToClose call that finds failures: "Нет" gives false, so the console
    // starts, and "Да" gives true.
    TQzDialogAnswerScope answers(
        {TQzDialogAnswer::Press(QStringLiteral("Нет")), TQzDialogAnswer::Press(QStringLiteral("Да"))});
    EXPECT_FALSE(splash.AskToClose());
    ASSERT_EQ(answers.Requests().size(), 1u);
    const TQzDialogRequest& box = answers.Requests().at(0);
    EXPECT_EQ(box.Caption, SplashFailuresCaption);
    // One line for each failure, in the order they were reported, set off by empty lines from the
    // header and the question.
    EXPECT_EQ(box.Text,
              QStringList({SplashFailuresHeader, QString(), QStringLiteral("libFormRun.so: нет файла"),
                           QStringLiteral("libViews.so: нет символа"), QString(), SplashCloseQuestion})
                  .join(u'\n'));
    // The failures are kept after the first question, so asking again opens the box again and
    // takes the second answer.
    EXPECT_TRUE(splash.AskToClose());
}

} // namespace
