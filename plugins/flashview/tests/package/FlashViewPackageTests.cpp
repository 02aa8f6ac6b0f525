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
#include <flashview/FlashPlayerStart.h>
#include <modkit/QzRunner.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <unistd.h>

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
    EXPECT_TRUE(text->text().startsWith(FlashPlaceholderText)) << text->text().toStdString();
    EXPECT_TRUE(text->text().contains(RSFlashPlayerNotInstalled)) << text->text().toStdString();
    EXPECT_EQ(text->toolTip(), DemoMovieFile);

    module.reset();
    cockpit.reset();
    for (const TRunnerEntry& entry : RunnersList())
        EXPECT_NE(entry.extensions, QStringLiteral(".swf"));
}

// With the player's files in place, as root and with the engine's sandbox on (as this machine's
// tests run), the movie opens the placeholder that names the setting, and the console goes on;
// the setting lets the root reason go. Offscreen there is no OpenGL either, so the engine is not
// started here in either case.
TEST_F(FlashViewConsole, AsRootWithTheSandboxOnTheMovieTellsHowToAllowIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: the player would start";
    SetEnv("QTWEBENGINE_DISABLE_SANDBOX", QString());
    SetEnv("QTWEBENGINE_CHROMIUM_FLAGS", QString());
    SetEnv("QT_QUICK_BACKEND", QString());
    const QString player = Path(QStringLiteral("player/"));
    ASSERT_TRUE(QDir().mkpath(player));
    QFile script(player + QStringLiteral("ruffle.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write("// player\n") > 0);
    script.close();
    SetEnv("VORNA_FLASH_PLAYER_DIR", player);
    auto cockpit = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                              QStringList{QStringLiteral("Cockpit"), QStringLiteral("/server=Нет")});
    cockpit->Start();
    const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    auto* movie = dynamic_cast<TCustomQzDocumentNode*>(catalog->GetRootNode()->GetNodeByID(DemoMovieNode));
    ASSERT_NE(movie, nullptr);
    const auto reasons = [&] {
        std::shared_ptr<IConsoleModule> module = ContentsInterface->RunNode(movie, nullptr, mfsDefault, rpmDefault);
        EXPECT_NE(module, nullptr);
        QWidget* form = module ? module->GetForm() : nullptr;
        auto* text = form ? form->findChild<QLabel*>(QStringLiteral("lblPlaceholder")) : nullptr;
        const QString shown = text ? text->text() : QString();
        delete form;
        return shown;
    };
    const QString asRoot = reasons();
    if (!asRoot.contains(RSFlashPlayerNoGraphics)) GTEST_SKIP() << "OpenGL here: the engine would start";
    EXPECT_TRUE(asRoot.contains(RSFlashPlayerAsRoot)) << asRoot.toStdString();

    QFile ini(DeskClientSettings().GetBinPath() + ClientIniFileName);
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[FlashView]\nRootWithoutSandbox=1\n");
    ini.close();
    const QString allowed = reasons();
    EXPECT_FALSE(allowed.contains(RSFlashPlayerAsRoot)) << allowed.toStdString();
    EXPECT_TRUE(allowed.contains(RSFlashPlayerNoGraphics)) << allowed.toStdString();
    // The sandbox is switched off only when the engine would start.
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    cockpit.reset();
}

} // namespace
