// The console's layout file: the first start of a user, the bars, their style and the last
// load/save folder kept from one console to the next, the settings notices in their order, and
// the session parameter dialog over the global user parameters.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/LayoutFileScope.h"
#include "support/ModalDriver.h"
#include "support/ServersFixture.h"

#include <BarManager.h>
#include <Cockpit.h>
#include <ConsoleLayout.h>
#include <ConsoleServices.h>
#include <HistoryList.h>

#include <corelib/IniFiles.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzEnterParams.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Hears the settings notices of the console's services.
class SettingsListener : public TNoRefCountInterfacedObject, public virtual ICommonEvents {
public:
    QStringList log;
    void BeforeLoadSettings() override { log << Q("before load"); }
    void AfterLoadSettings() override { log << Q("after load"); }
    void BeforeSaveSettings() override { log << Q("before save"); }
    void AfterSaveSettings() override { log << Q("after save"); }
    void NotifySettingsChanged(int, const Variant&) override { log << Q("changed"); }
};

TBar* BarNamed(TCockpit& cockpit, const QString& name) {
    for (int i = 0; i < cockpit.Bars()->BarCount(); ++i)
        if (cockpit.Bars()->Bars(i)->Name() == name) return cockpit.Bars()->Bars(i);
    return nullptr;
}

class CockpitLayout : public ::testing::Test {
protected:
    void SetUp() override {
        servers.Write({Q("[Закрыт]"), Q("ConnectionType=2"), Q("Host=localhost"),
                       Q("Port=%1").arg(ClosedPort()), Q("ConnectName=CT_BROKER")});
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), Q("пароль")));
    }
    void TearDown() override {
        SetLoginService(nullptr);
        GlobalUserParams().Clear();
    }

    const QStringList offline{Q("Cockpit"), Q("/server=Закрыт")};
    TServersFile servers;
    LayoutFileScope layout;
    TQzDialogAnswerScope answers{[](const TQzDialogRequest& request) -> TQzDialogAnswer {
        throw std::runtime_error("unexpected box: " + request.Text.toStdString());
    }};
};

TEST_F(CockpitLayout, FirstStartIsMaximisedAndTheBarsAreKeptForTheNextStart) {
    SettingsListener listener;
    {
        TCockpit cockpit(nullptr, offline);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_TRUE(cockpit.windowState().testFlag(Qt::WindowMaximized));
        EXPECT_EQ(cockpit.normalGeometry(),
                  QRect(screen.left() + 10, screen.top() + 10, screen.width() - 20, screen.height() - 20));
        cockpit.Services()->AddHooker(listener.GetInterface<ICommonEvents>());
        cockpit.Start();
        EXPECT_EQ(listener.log, (QStringList{Q("before load"), Q("after load")}));
        EXPECT_EQ(cockpit.Bars()->Style(), DefaultBarStyle);
        ASSERT_NE(BarNamed(cockpit, Q("ConsoleBar")), nullptr);
        BarNamed(cockpit, Q("ConsoleBar"))->SetVisible(false);
        cockpit.Bars()->SetStyle(1);
        cockpit.SetSaveLoadInitialDir(Q("/home/ivanova/Выгрузки"));
        listener.log.clear();
    }
    EXPECT_EQ(listener.log, (QStringList{Q("before save"), Q("after save")}));
    TMemIniFile file(layout.Path());
    EXPECT_EQ(file.ReadInteger(Q("frmConsole.BarManager.Main"), Q("Style"), -1), 1);
    EXPECT_EQ(file.ReadString(Q("frmConsole.BarManager.Main"), Q("SaveLoadInitialDir"), QString()),
              Q("/home/ivanova/Выгрузки"));
    EXPECT_EQ(file.ReadString(MainConsoleSection, Q("<P>.WindowState"), QString()), Q("wsMaximized"));

    TCockpit again(nullptr, offline);
    again.Start();
    EXPECT_EQ(again.Bars()->Style(), 1);
    EXPECT_EQ(again.SaveLoadInitialDir(), Q("/home/ivanova/Выгрузки"));
    EXPECT_FALSE(BarNamed(again, Q("ConsoleBar"))->Visible());
    EXPECT_TRUE(BarNamed(again, Q("AppBar"))->Visible());
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(CockpitLayout, TheWorkSpacePopupOffersTheWindowCommandsAndCustomizing) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    const TBarItemLinks links = cockpit.MainFormPopup()->ItemLinks();
    ASSERT_GT(links.Count(), 1);
    TBarItem* customize = links.Items(links.Count() - 1)->Item();
    EXPECT_EQ(customize->Name(), CustomizePopupItemName);
    EXPECT_EQ(links.Items(0)->Item()->Caption(), Q("Закрыть"));

    // Customizing shows the progress item with its caption and hides the windows' buttons.
    auto* progress = cockpit.Bars()->ItemByNameAs<TBarProgress>(ProgressItemName);
    auto* status = cockpit.Bars()->ItemByName(StatusTextItemName);
    customize->Click();
    EXPECT_TRUE(cockpit.Bars()->Customizing());
    EXPECT_TRUE(progress->IsShown());
    EXPECT_EQ(progress->Caption(), Q("Прогресс"));
    EXPECT_EQ(status->Caption(), Q("Подсказка"));
    EXPECT_FALSE(cockpit.History()->ButtonsShown());
    customize->Click();
    EXPECT_FALSE(cockpit.Bars()->Customizing());
    EXPECT_FALSE(progress->IsShown());
    EXPECT_TRUE(progress->Caption().isEmpty());
    EXPECT_TRUE(cockpit.History()->ButtonsShown());
}

TEST_F(CockpitLayout, TheActiveWindowsCommandsAndTheSettingsCommandWithoutItsDialog) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    auto* form = new QWidget;
    QMdiSubWindow* child = cockpit.Desktop()->addSubWindow(form);
    child->show();
    cockpit.Desktop()->setActiveSubWindow(child);
    cockpit.CurrentWindowCommand(cwMaximize);
    EXPECT_TRUE(child->isMaximized());
    cockpit.CurrentWindowCommand(cwRestore);
    EXPECT_FALSE(child->isMaximized());
    const QPointer<QMdiSubWindow> closed(child);
    cockpit.CurrentWindowCommand(cwClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    cockpit.CurrentWindowCommand(cwMinimize); // no window: nothing happens

    EXPECT_TRUE(cockpit.Services()->GetAction(actSettings)->isEnabled());
}

TEST_F(CockpitLayout, SessionParametersAskOnlyWhatIsVisibleAndChangeOnlyOnOk) {
    TCockpit cockpit(nullptr, offline);
    GlobalUserParams()
        .CreateParamEx(TFieldType::ftString, Q("pHidden"), Q("Скрытый"), QString(), poHidden,
                       TParamType::ptInput)
        ->SetValue(Variant(Q("1")));
    cockpit.ExecuteGlobalParams(); // nothing to ask: no dialog
    EXPECT_EQ(GlobalUserParams().ParamByName(Q("pHidden"))->Value().ToString(), Q("1"));

    GlobalUserParams()
        .CreateParamEx(TFieldType::ftString, Q("pDesk"), Q("Склад"), QString(), {}, TParamType::ptInput)
        ->SetValue(Variant(Q("Центральный")));
    QString caption;
    WhenModal([&caption](QWidget* window) {
        caption = window->windowTitle();
        auto* form = qobject_cast<TQzEnterParamsDlgForm*>(window);
        ASSERT_NE(form, nullptr);
        form->reject();
    });
    cockpit.ExecuteGlobalParams();
    EXPECT_EQ(caption, GlobalParamsDialogCaption);
    EXPECT_EQ(GlobalUserParams().ParamByName(Q("pDesk"))->Value().ToString(), Q("Центральный"));
}

} // namespace

namespace {

TEST_F(CockpitLayout, TheWindowBarsPopupActivatesTheWindowUnderTheMouse) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    QWidget* windows[2] = {new QWidget, new QWidget};
    for (QWidget* window : windows) {
        window->setWindowTitle(window == windows[0] ? Q("Остатки") : Q("Заказы"));
        cockpit.Desktop()->addSubWindow(window)->show();
        cockpit.History()->AddForm(window);
    }
    const int first = cockpit.History()->IndexOfWindow(windows[0]);
    ASSERT_NE(cockpit.History()->ActiveIndex(), first);
    auto* bar = cockpit.findChild<QToolBar*>(Q("AppBar"));
    ASSERT_NE(bar, nullptr);
    QWidget* button = nullptr;
    for (QAction* action : bar->actions())
        if (auto* link = qobject_cast<TBarItemLink*>(action);
            link && link->Item() == cockpit.History()->Buttons(first))
            button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);

    const auto menuOf = [&cockpit](const char* name) {
        return cockpit.findChild<TBarPopupMenu*>(Q(name))->Menu();
    };
    const auto rightClick = [bar](const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &event);
    };
    QCoreApplication::sendPostedEvents(); // the bar lays out its new buttons
    ASSERT_TRUE(button->isVisible());
    rightClick(button->geometry().center());
    EXPECT_TRUE(menuOf("Popup_BtnOnAppBar")->isVisible());
    EXPECT_EQ(cockpit.History()->ActiveIndex(), first);
    menuOf("Popup_BtnOnAppBar")->close();

    rightClick(QPoint(bar->width() - 2, bar->height() / 2));
    EXPECT_TRUE(menuOf("Popup_OnAppBar")->isVisible());
    EXPECT_EQ(cockpit.History()->ActiveIndex(), first);
    menuOf("Popup_OnAppBar")->close();
}

} // namespace
