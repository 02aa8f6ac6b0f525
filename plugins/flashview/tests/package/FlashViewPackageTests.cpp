// The Flash viewer loaded by the console from the "Runners" list of its ini, offscreen and without
// the player files: the demo catalog's movie opens a window captioned with the document's caption
// that shows the placeholder, and the runner is gone once the console has closed.

#include "DemoCatalog.h"
#include "support/InstallRootSettings.h"

#include <Cockpit.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <flashview/FlashPlayer.h>
#include <modkit/QzRunner.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

class FlashViewConsole : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        SetEnv("VORNA_FLASH_PLAYER_DIR", Path(QStringLiteral("no-player")));
        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Runners]\n" + QFile::encodeName(QStringLiteral(FLASHVIEW_PACKAGE)) + "\n");
        ini.close();
        const QString movies = DeskClientSettings().GetCommonFullPath(15);
        ASSERT_TRUE(QDir().mkpath(movies));
        ASSERT_TRUE(QFile::copy(QStringLiteral(DEMO_MOVIE), movies + DemoMovieFile));
    }

    TQzDialogAnswerScope m_noBoxes{std::vector<TQzDialogAnswer>{}};
};

TEST_F(FlashViewConsole, TheDemoMovieOpensCaptionedWithThePlaceholder) {
    auto cockpit = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                              QStringList{QStringLiteral("Cockpit"), QStringLiteral("/server=Нет")});
    cockpit->Start();
    EXPECT_TRUE(GetFilesFilterStr().contains(QStringLiteral("Macromedia Flash|*.swf")))
        << GetFilesFilterStr().toStdString();

    const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    TCustomQzDocumentNode* movie = dynamic_cast<TCustomQzDocumentNode*>(catalog->GetRootNode()->GetNodeByID(DemoMovieNode));
    ASSERT_NE(movie, nullptr);
    // The module's code is the package's: the test lets go of it before the console closes.
    std::shared_ptr<IConsoleModule> module = ContentsInterface->RunNode(movie, nullptr, mfsDefault, rpmDefault);
    ASSERT_NE(module, nullptr);
    QWidget* form = module->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), DemoMovieCaption);
    EXPECT_EQ(module->GetModuleCaption(), DemoMovieCaption);
    // The placeholder's class belongs to the package: it is found by its name.
    auto* placeholder = form->findChild<QWidget*>(QStringLiteral("FlashPlaceholder"));
    ASSERT_NE(placeholder, nullptr);
    auto* text = placeholder->findChild<QLabel*>(QStringLiteral("lblPlaceholder"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), FlashPlaceholderText);
    EXPECT_TRUE(text->toolTip().endsWith(QStringLiteral("/Public/Demo.swf"))) << text->toolTip().toStdString();

    module.reset();
    cockpit.reset();
    for (const TRunnerEntry& entry : RunnersList())
        EXPECT_NE(entry.extensions, QStringLiteral(".swf"));
}

} // namespace
