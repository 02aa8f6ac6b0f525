// The script designer loaded by the console itself from the "Plugins" list of its ini, offscreen,
// the console logged in to the real ServerHost of a demo site: for the administrator its sub-menu
// after the first run, its commands' state, designed windows in the console's window list with
// the palette bar shown while one is open, and the console's closing asking the designer first.
// A seller's console, which has no designer, is walked by the journey SellerConsoleJourney.

#include "support/InstallRootSettings.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <BarManager.h>
#include <Cockpit.h>

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzDBClient.h>
#include <designer/FormDesigner.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString PaletteBar = QStringLiteral("DsgnCompsPalette");
const QString AdminPassword = QStringLiteral("admin-1");
const QString UserPassword = QStringLiteral("продавец-1");

class ScriptDesignConsole : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        site.InstallDemo(AdminPassword, UserPassword);
        site.StartOnFreePort();
        savedServers = DeskClientSettings().Value(TDeskValue::AppServersIniFile);
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile,
                                      site.Path(QStringLiteral("Bin/appserver.ini")));
        const QString bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Plugins]\n" + QFile::encodeName(QStringLiteral(SCRIPTDESIGN_PACKAGE)) + "\n");
        ini.close();
        ASSERT_TRUE(QDir().mkpath(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir))));
    }

    void TearDown() override {
        EndTestSession();
        DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, savedServers);
        InstallRootSettings::TearDown();
    }

    // The console logged in to the demo site as `user`.
    static std::unique_ptr<TCockpit> StartConsole(const QString& user, const QString& password) {
        SetLoginService(std::make_shared<TCredentialsLogin>(user, password));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        session.SetIniSection(QStringLiteral("Демо"));
        // A sanitized server on a busy machine may take long over a call.
        session.GetDispatchConnection().SetCallTimeoutMs(300000);
        auto cockpit = std::make_unique<TCockpit>(
            std::make_unique<TDeskClientIni>(),
            QStringList{QStringLiteral("Cockpit"), QStringLiteral("/server=Демо")});
        cockpit->Start();
        // The packages load from the event loop once the window is up.
        while (cockpit->PackagesPending())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return cockpit;
    }

    static QAction* Command(const char* name) {
        return ConsoleInterface->FindActionByName(QString::fromLatin1(name));
    }

    static TBar* BarNamed(TBarManager* bars, const QString& name) {
        for (int i = 0; i < bars->BarCount(); ++i)
            if (bars->Bars(i)->Name() == name) return bars->Bars(i);
        return nullptr;
    }

    // The designed windows by their class name (the classes are the package's own).
    static std::vector<QWidget*> DesignedWindows() {
        std::vector<QWidget*> windows;
        for (QWidget* widget : QApplication::allWidgets()) {
            const QByteArray cls = widget->metaObject()->className();
            if (cls == "TForm_" || cls == "TQzDataModuleWrapper") windows.push_back(widget);
        }
        return windows;
    }

    static int ListedWindows() { return ConsoleModulesInterface ? ConsoleModulesInterface->GetCount() : -1; }

    TServerProcess site;
    QString savedServers;
    TQzDialogAnswerScope m_noBoxes{std::vector<TQzDialogAnswer>{}};
};

TEST_F(ScriptDesignConsole, MenuCommandsPaletteAndClosing) {
    std::unique_ptr<TCockpit> cockpit = StartConsole(QStringLiteral("admin"), AdminPassword);
    ASSERT_TRUE(cockpit->IsConnected()) << site.Output().toStdString();
    TBarManager* bars = cockpit->Bars();

    // The first run put the sub-menu with the eight commands on the main menu.
    auto* subMenu = bars->ItemByNameAs<TBarSubItem>(QStringLiteral("SubItem_ScriptDesign"));
    ASSERT_NE(subMenu, nullptr);
    EXPECT_EQ(subMenu->ItemLinks().Count(), 8);
    bool onMainMenu = false;
    for (int i = 0; i < bars->MainMenuBar()->ItemLinks().Count(); ++i)
        onMainMenu = onMainMenu || bars->MainMenuBar()->ItemLinks().Items(i)->Item() == subMenu;
    EXPECT_TRUE(onMainMenu);
    const struct {
        const char* name;
        QKeySequence keys;
    } shortcuts[] = {{"DesignerOpenCurrent", QKeySequence(Qt::CTRL | Qt::Key_D)},
                     {"DesignerOpen", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
                     {"DesignerToggleInspector", QKeySequence(Qt::Key_F11)},
                     {"DesignerNewForm", QKeySequence(Qt::CTRL | Qt::Key_N)},
                     {"DesignerNewDataModule", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                     {"DesignerTogglePalette", QKeySequence(Qt::CTRL | Qt::Key_F11)},
                     {"DesignerSaveAs", QKeySequence()},
                     {"DesignerToggleFormUnit", QKeySequence(Qt::Key_F12)}};
    for (const auto& c : shortcuts) {
        QAction* action = Command(c.name);
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->shortcut(), c.keys) << c.name;
    }

    // No script module is active: "Открыть текущую форму" is off; nothing designed: no toggling.
    ConsoleInterface->UpdateActionsState(nullptr);
    EXPECT_FALSE(Command("DesignerOpenCurrent")->isEnabled());
    EXPECT_FALSE(Command("DesignerToggleFormUnit")->isEnabled());
    TBar* palette = BarNamed(bars, PaletteBar);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Caption(), QStringLiteral("Палитра компонентов"));
    EXPECT_FALSE(palette->Visible());

    // Two new forms: each a window of the console's list, the palette shown.
    const int listed = ListedWindows();
    Command("DesignerNewForm")->trigger();
    Command("DesignerNewForm")->trigger();
    std::vector<QWidget*> windows = DesignedWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(ListedWindows(), listed + 2);
    EXPECT_TRUE(palette->Visible());
    ConsoleInterface->UpdateActionsState(nullptr);
    EXPECT_TRUE(Command("DesignerToggleFormUnit")->isEnabled());
    auto* designer = windows[0]->findChild<TFormDesigner*>();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->Form().name, QStringLiteral("Form1"));
    EXPECT_FALSE(designer->Source().contains(QStringLiteral("Form_")));

    // Closing one of two keeps the palette; closing the last hides it.
    EXPECT_TRUE(windows[0]->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DesignedWindows().size(), 1u);
    EXPECT_TRUE(palette->Visible());
    EXPECT_EQ(ListedWindows(), listed + 1);
    EXPECT_TRUE(DesignedWindows()[0]->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(DesignedWindows().empty());
    EXPECT_FALSE(palette->Visible());
    EXPECT_EQ(ListedWindows(), listed);

    // A script form of the units folder runs as a document; "Открыть текущую форму" closes it and
    // opens its unit in the designer.
    {
        const QDir units(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir)));
        QFile unit(units.filePath(QStringLiteral("Hello.pas")));
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        unit.write("procedure Greet;\nbegin\nend;\n");
        unit.close();
        QFile form(units.filePath(QStringLiteral("Hello.dfm")));
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        form.write("object Hello: THello\n  Caption = 'Привет'\n  Width = 300\nend\n");
        form.close();
    }
    RunConsoleModule(QStringLiteral("Hello.pas"), QStringLiteral("Привет"), drmMDIChild, nullptr);
    std::shared_ptr<IConsoleModule> running = ConsoleModulesInterface->GetActiveModule();
    ASSERT_NE(running, nullptr);
    ASSERT_NE(running->GetForm(), nullptr);
    EXPECT_EQ(running->GetForm()->windowTitle(), QStringLiteral("Привет"));
    running.reset();
    ConsoleInterface->UpdateActionsState(nullptr);
    ASSERT_TRUE(Command("DesignerOpenCurrent")->isEnabled());
    Command("DesignerOpenCurrent")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    windows = DesignedWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->findChild<TFormDesigner*>()->Form().name, QStringLiteral("Hello"));
    EXPECT_TRUE(windows[0]->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A changed form whose closing the user refuses keeps the console open.
    Command("DesignerNewForm")->trigger();
    windows = DesignedWindows();
    ASSERT_EQ(windows.size(), 1u);
    designer = windows[0]->findChild<TFormDesigner*>();
    ASSERT_NE(designer, nullptr);
    designer->SetProperty(designer->Form().name, QStringLiteral("Caption"), Variant(QStringLiteral("Заказы")));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Отмена"))});
        EXPECT_FALSE(cockpit->close());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("Form1")));
    }
    EXPECT_EQ(DesignedWindows().size(), 1u);
    // Dropping the changes lets it close, and the console after it.
    {
        // Changes dropped, then "yes" to the console's own question, when it asks.
        TQzDialogAnswerScope answers([](const TQzDialogRequest& box) {
            return TQzDialogAnswer::Press(box.Text.contains(QStringLiteral("Сохранить")) ? QStringLiteral("Нет")
                                                                                        : QStringLiteral("Да"));
        });
        EXPECT_TRUE(cockpit->close());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(DesignedWindows().empty());
    cockpit.reset();
}

} // namespace
