// The console's window commands on a real main window: "Окна" → "Текущее окно" acts on the window
// in front of the work area, and "Восстановить" gives a maximised or a minimised window its frame
// back; a window comes maximised in place of a maximised one only when that one goes (not after
// it was restored or the windows arranged); with no window open, the window and arrangement commands are out
// of the user's reach, and pressed all the same (their keys, a plug-in's call) they do nothing and say
// nothing.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/LayoutFileScope.h"
#include "support/ServersFixture.h"

#include <BarManager.h>
#include <Cockpit.h>
#include <ConsoleServices.h>
#include <HistoryList.h>

#include <corelib/ConsoleActions.h>
#include <coreui/QzDialogAnswers.h>
#include <variant/Variant.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        servers.Write({Q("[Закрыт]"), Q("ConnectionType=2"), Q("Host=localhost"),
                       Q("Port=%1").arg(ClosedPort()), Q("ConnectName=CT_BROKER")});
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), Q("пароль")));
        cockpit = std::make_unique<TCockpit>(nullptr, QStringList{Q("Cockpit"), Q("/server=Закрыт")});
        cockpit->Start();
        // The catalog pane is a window of the work area too: these desks start without it.
        cockpit->SetContentsVisible(false);
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        cockpit.reset();
        SetLoginService(nullptr);
    }

    // A listed document window of the work area, in front.
    QMdiSubWindow* Open(const QString& title) {
        auto* form = new QWidget;
        form->setWindowTitle(title);
        form->resize(300, 200);
        QMdiSubWindow* child = cockpit->Desktop()->addSubWindow(form);
        child->show();
        cockpit->History()->AddForm(form);
        cockpit->Desktop()->setActiveSubWindow(child);
        QCoreApplication::processEvents();
        return child;
    }

    qsizetype ShownWindows() const {
        const QList<QMdiSubWindow*> windows = cockpit->Desktop()->subWindowList();
        return std::count_if(windows.cbegin(), windows.cend(),
                             [](const QMdiSubWindow* w) { return w->isVisible(); });
    }

    TServersFile servers;
    LayoutFileScope layout;
    TQzDialogAnswerScope answers{[](const TQzDialogRequest& request) -> TQzDialogAnswer {
        throw std::runtime_error("unexpected box: " + request.Text.toStdString());
    }};
    std::unique_ptr<TCockpit> cockpit;
};

TEST_F(WindowCommands, RestoreGivesAMaximisedAndAMinimisedWindowItsFrameBack) {
    Open(Q("Покупатели"));
    QMdiSubWindow* goods = Open(Q("Товары"));
    const QRect normal = goods->geometry();
    cockpit->CurrentWindowCommand(cwMaximize);
    ASSERT_TRUE(goods->isMaximized());
    cockpit->CurrentWindowCommand(cwRestore);
    EXPECT_FALSE(goods->isMaximized());
    EXPECT_EQ(goods->geometry(), normal);

    cockpit->CurrentWindowCommand(cwMinimize);
    ASSERT_TRUE(goods->isMinimized());
    cockpit->CurrentWindowCommand(cwRestore);
    EXPECT_FALSE(goods->isMinimized());
    EXPECT_EQ(goods->geometry(), normal);
}

TEST_F(WindowCommands, TheNextWindowComesMaximisedOnlyWhenTheMaximisedOneGoes) {
    QMdiSubWindow* customers = Open(Q("Покупатели"));
    QMdiSubWindow* goods = Open(Q("Товары"));
    // Maximised and restored, or maximised and arranged: the next window comes as it was.
    cockpit->CurrentWindowCommand(cwMaximize);
    cockpit->CurrentWindowCommand(cwRestore);
    cockpit->Desktop()->setActiveSubWindow(customers);
    EXPECT_FALSE(customers->isMaximized());
    cockpit->CurrentWindowCommand(cwMaximize);
    cockpit->ArrangeWindows(waCascade);
    EXPECT_FALSE(customers->isMaximized());
    cockpit->Desktop()->setActiveSubWindow(goods);
    EXPECT_FALSE(goods->isMaximized());

    // The maximised window closed: the one that takes its place comes maximised.
    cockpit->CurrentWindowCommand(cwMaximize);
    cockpit->CurrentWindowCommand(cwClose);
    QCoreApplication::processEvents();
    cockpit->Desktop()->setActiveSubWindow(customers);
    EXPECT_TRUE(customers->isMaximized());
}

TEST_F(WindowCommands, WithNoWindowTheyAreOutOfReachAndPressedDoNothingAndSayNothing) {
    cockpit->Services()->UpdateActionsState(nullptr);
    ASSERT_EQ(ShownWindows(), 0);
    bool windowMenuShown = false;
    for (QAction* menu : cockpit->menuBar()->actions())
        windowMenuShown = windowMenuShown || (menu->isVisible() && menu->text().remove(u'&') == Q("Окна"));
    EXPECT_FALSE(windowMenuShown);

    cockpit->activateWindow();
    for (const TConsoleAction code :
         {actClose, actCloseAll, actWinBack, actWinFwd, actWinHorArrange, actWinVertArrange, actWinCascade}) {
        QAction* action = cockpit->Services()->GetAction(code);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        if (!action->shortcut().isEmpty()) QTest::keySequence(cockpit.get(), action->shortcut());
        Variant params = Variant::Null();
        cockpit->Services()->ExecuteAction(code, params);
    }
    for (const int command : {cwMinimize, cwMaximize, cwRestore, cwClose})
        cockpit->CurrentWindowCommand(command);
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownWindows(), 0);
    EXPECT_TRUE(cockpit->isVisible());
}

} // namespace
