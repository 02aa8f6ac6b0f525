// A plug-in package loaded by the console itself, from the "Plugins" list of its ini: its
// commands as console actions and bar items, its catalog-pane page, every call the console makes
// to it and in which order, the first run once per user, and its unloading (the plug-in's objects
// go before its library does).

#include "libs/PluginLog.h"
#include "support/InstallRootSettings.h"

#include <BarManager.h>
#include <Cockpit.h>
#include <ConsoleServices.h>
#include <ContentsServices.h>

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <pluginhost/ContentsFormPlugin.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

const QString PluginLibrary = QStringLiteral(VORNA_TEST_LIBS_DIR "/libtestplugin.so");
constexpr int TestSettingsCode = 77;

class ConsolePlugins : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        qputenv(PluginLogVariable, "");
        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Plugins]\n" + QFile::encodeName(PluginLibrary) + "\n");
    }

    // The console started offline (its server description does not exist), its plug-ins loaded.
    static std::unique_ptr<TCockpit> StartConsole() {
        auto cockpit =
            std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                       QStringList{QStringLiteral("Cockpit"), QStringLiteral("/server=Нет")});
        cockpit->Start();
        // The packages load from the event loop once the window is up.
        while (cockpit->PackagesPending())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return cockpit;
    }

    // The log without the refreshes of the actions' state and the settings notices of the console
    // itself, which come at any time; the test's own notice has the code TestSettingsCode.
    static std::vector<std::string> Steps() {
        std::vector<std::string> steps;
        for (const QString& step :
             QString::fromUtf8(qgetenv(PluginLogVariable)).split(u';', Qt::SkipEmptyParts)) {
            if (step == QStringLiteral("update")) continue;
            if (step.startsWith(QStringLiteral("settings ")) &&
                !step.startsWith(QStringLiteral("settings %1=").arg(TestSettingsCode)))
                continue;
            steps.push_back(step.toStdString());
        }
        return steps;
    }
    static bool Logged(const char* step) {
        const std::vector<std::string> steps = Steps();
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }
    static int Updates() {
        return int(QString::fromUtf8(qgetenv(PluginLogVariable)).split(u';').count(QStringLiteral("update")));
    }
    static bool LibraryLoaded() {
        void* handle = dlopen(QFile::encodeName(PluginLibrary).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    }
    static TQzContentsFormPlugin* Plugin() {
        void* handle = dlopen(QFile::encodeName(PluginLibrary).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return nullptr;
        auto* instance = reinterpret_cast<TQzContentsFormPlugin* (*)()>(dlsym(handle, "VornaTestPlugin"));
        dlclose(handle);
        return instance ? instance() : nullptr;
    }
    static QStringList LinkNames(const TBarItemLinks& links) {
        QStringList names;
        for (int i = 0; i < links.Count(); ++i)
            names << links.Items(i)->Item()->Name();
        return names;
    }

    TQzDialogAnswerScope m_noBoxes{std::vector<TQzDialogAnswer>{}};
};

TEST_F(ConsolePlugins, CommandsPageAndHooksOfAPluginLoadedFromTheConsoleIni) {
    std::unique_ptr<TCockpit> cockpit = StartConsole();
    ASSERT_TRUE(LibraryLoaded());
    TQzContentsFormPlugin* plugin = Plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_THAT(Steps(), ElementsAre("created", "before load", "after load", "first run"));

    // Its own commands are console actions (after the built-in ones) with their buttons, in the
    // plug-in's sub-menu, which the first run put on the main menu.
    QAction* greet = ConsoleInterface->FindActionByName(QStringLiteral("actTestGreet"));
    QAction* steady = ConsoleInterface->FindActionByName(QStringLiteral("actTestSteady"));
    ASSERT_NE(greet, nullptr);
    ASSERT_NE(steady, nullptr);
    EXPECT_EQ(greet->text(), QStringLiteral("Приветствие"));
    EXPECT_EQ(greet->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    TQzPluginCommand* greetCommand = plugin->GetCommandNames(QStringLiteral("ACTTESTGREET"));
    ASSERT_NE(greetCommand, nullptr);
    EXPECT_EQ(greetCommand->ActionKind(), cakConsole);
    EXPECT_GE(greetCommand->ActionID(), cInternalConsoleActionCount);
    EXPECT_EQ(greetCommand->ActionID(), ConsoleInterface->IndexOfActionName(QStringLiteral("actTestGreet")));
    EXPECT_EQ(plugin->Commands().CommandByAction(cakConsole, greetCommand->ActionID()), greetCommand);
    TBarManager* bars = cockpit->Bars();
    auto* button = bars->ItemByNameAs<TBarButton>(QStringLiteral("Menu_TestGreet"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Action(), greet);
    auto* subMenu = bars->ItemByNameAs<TBarSubItem>(QStringLiteral("SubItem_TestPlugin"));
    ASSERT_NE(subMenu, nullptr);
    EXPECT_THAT(LinkNames(subMenu->ItemLinks()), ElementsAre("Menu_TestGreet", "Menu_TestSteady"));
    EXPECT_TRUE(LinkNames(bars->MainMenuBar()->ItemLinks()).contains(QStringLiteral("SubItem_TestPlugin")));

    // The catalog action it stands for is no console action of its own.
    TQzPluginCommand* addFolder = plugin->GetCommandNames(QStringLiteral("actAddFolder"));
    EXPECT_EQ(addFolder->ActionKind(), cakContents);
    EXPECT_EQ(addFolder->ActionID(), 11);
    EXPECT_EQ(plugin->Commands().CommandByActionID(11), addFolder);
    EXPECT_EQ(ConsoleInterface->IndexOfActionName(QStringLiteral("actAddFolder")), -1);

    // Its page: made when the console builds its groups, in the group it names.
    ContentsInterface->RebuildGroups();
    auto group = ContentsInterface->GroupByID(QStringLiteral("UtilsGroup"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCaption(), QStringLiteral("Утилиты"));
    ASSERT_EQ(group->GetPageCount(), 1);
    auto page = group->GetPages(0);
    EXPECT_EQ(page->GetID(), QStringLiteral("TestPluginPageID"));
    EXPECT_EQ(page->GetCaption(), QStringLiteral("Проверочная страница"));
    EXPECT_EQ(plugin->Pages().GetItem(0)->Page(), page);
    EXPECT_EQ(plugin->Pages().GetActivePageItem(), nullptr);

    // State: the updated command follows the plug-in (its page is not shown: disabled and
    // hidden), the other keeps whatever the console gives it, and shows its menu.
    const int updatesBefore = Updates();
    ConsoleInterface->UpdateActionsState(nullptr);
    EXPECT_GT(Updates(), updatesBefore);
    EXPECT_FALSE(greet->isEnabled());
    EXPECT_FALSE(greet->isVisible());
    EXPECT_TRUE(steady->isEnabled());
    EXPECT_EQ(subMenu->Visible(), ivAlways);
    // Its key works in the console's window, as the window's own keys do.
    EXPECT_TRUE(cockpit->actions().contains(greet));

    // A catalog action the command stands for is not the plug-in's while its page is hidden ...
    Variant params = Variant::Null();
    EXPECT_FALSE(ContentsInterface->ExecuteAction(11, params));
    // ... and is while it is shown.
    ContentsInterface->SetActivePage(page);
    EXPECT_EQ(plugin->Pages().GetActivePageItem(), plugin->Pages().GetItem(0));
    EXPECT_TRUE(ContentsInterface->ExecuteAction(11, params));
    ConsoleInterface->UpdateActionsState(nullptr);
    ASSERT_TRUE(greet->isEnabled());
    EXPECT_TRUE(greet->isVisible());
    EXPECT_EQ(subMenu->Visible(), ivAlways);
    greet->trigger();

    const quint32 event = RegisterUserEvent(QStringLiteral("TestPluginEvent"));
    EXPECT_TRUE(SendUserEvent(nullptr, event, params));
    EXPECT_EQ(params.ToString(), QStringLiteral("принято"));
    ConsoleInterface->NotifySettingsChanged(TestSettingsCode, Variant(2));
    auto* customize = bars->ItemByNameAs<TBarButton>(CustomizePopupItemName);
    ASSERT_NE(customize, nullptr);
    customize->Click();
    customize->Click();

    // A rebuild drops the page and makes a new one.
    ContentsInterface->RebuildGroups();
    EXPECT_NE(plugin->Pages().GetItem(0)->Page(), nullptr);
    EXPECT_NE(plugin->Pages().GetItem(0)->Page(), page);
    // Nothing of the plug-in's library may outlive it: the test lets go of the old page too.
    page.reset();
    group.reset();
    EXPECT_THAT(Steps(), ElementsAre("created", "before load", "after load", "first run", "page added",
                                     "catalog actAddFolder 0", "catalog actAddFolder 1", "greet 1",
                                     "after greet", "user event", "settings 77=2", "customizing 1",
                                     "customizing 0", "page removing", "page added", "page freed"));

    // Shut-down: settings saved, then the plug-in and its page freed before the library goes.
    qputenv(PluginLogVariable, "");
    cockpit.reset();
    EXPECT_THAT(Steps(), ElementsAre("before save", "after save", "page removing", "page freed",
                                     "plugin freed", "library unloaded"));
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(ConsolePlugins, FirstRunOncePerUser) {
    StartConsole().reset();
    EXPECT_TRUE(Logged("first run"));

    // The same user: no first run; what the first run put on the main menu is there again.
    qputenv(PluginLogVariable, "");
    std::unique_ptr<TCockpit> again = StartConsole();
    EXPECT_EQ(
        LinkNames(again->Bars()->MainMenuBar()->ItemLinks()).count(QStringLiteral("SubItem_TestPlugin")), 1);
    again.reset();
    const std::vector<std::string> steps = Steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(steps.begin(), steps.begin() + 3),
                ElementsAre("created", "before load", "after load"));
    EXPECT_FALSE(Logged("first run"));

    // Another user: the plug-in's first run again.
    SetEnv("VORNA_USER_HIVE", Path(QStringLiteral("other-user.hive")));
    qputenv(PluginLogVariable, "");
    StartConsole().reset();
    EXPECT_TRUE(Logged("first run"));
}

} // namespace
