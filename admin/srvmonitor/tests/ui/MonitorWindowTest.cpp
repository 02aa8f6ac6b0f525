// The remote server control against the real ServerHost of a demo site on a loopback port, over
// TLS that trusts the site's certificate: the control object found by its class, the login, the
// sessions with their parameters, and a disconnect after its question.

#include "MonitorWindow.h"
#include "MonitorSettings.h"
#include "MonitorStartup.h"
#include "ServiceControlClient.h"

#include "support/DemoSiteTest.h"
#include "support/SessionClient.h"
#include "support/WindowLayoutCheck.h"

#include "QzQuarvoServer2.h"

#include <coreui/QzDialogAnswers.h>
#include <testing/TestPorts.h>

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

class MonitorWindowTest : public DemoSiteTest {
protected:
    void SetUp() override {
        // The base class has to prepare the site before the server can be started on it.
        DemoSiteTest::SetUp();
        port = site.StartOnFreePort();
    }
    TMonitorTarget Target() const {
        TMonitorTarget target;
        target.Service = true;
        target.Channel.host = QStringLiteral("localhost");
        // Known only once SetUp has started the server, so the target is built on demand in each
        // test.
        target.Channel.port = port;
        target.Channel.tls.caCertificatesFile = site.Path(QStringLiteral("Bin/ServerHost.crt"));
        return target;
    }
    // Sessions are the top-level items, so only these are searched, by the text of their first
    // column. Null means that the session is not listed, which the tests use to see it go.
    static QTreeWidgetItem* Session(TfrmMain& window, const QString& name) {
        QTreeWidget* tree = window.InfoTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == name) return tree->topLevelItem(i);
        return nullptr;
    }
    // An unknown name gives an empty string just like an empty value, so a check for a non-empty
    // result covers both.
    static QString Param(TfrmMain& window, const QString& name) {
        QTreeWidget* list = window.ParamList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i)->text(1);
        return {};
    }
};

TEST_F(MonitorWindowTest, SessionsAppearAndADisconnectedOneGoesAfterTheQuestion) {
    // The seller has a connection of its own, apart from the monitor's, so that there is a session
    // to list and to disconnect.
    auto sellerLine = Dial();
    SessionClient seller(sellerLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();

    TServiceControlClient client;
    QString reason;
    ASSERT_EQ(ConnectMonitor(client, Target(), QStringLiteral("admin"), AdminPassword, reason),
              TMonitorLogin::mlLoggedIn)
        << reason.toStdString();
    TfrmMain window(client);
    EXPECT_FALSE(window.ParamsShown());
    // The new window is still empty although the client is logged in: sessions appear only with
    // Refresh.
    EXPECT_EQ(window.EmptyText()->text(), SNoItems);
    window.Refresh();

    QTreeWidgetItem* session = Session(window, QStringLiteral("ivanova"));
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->isExpanded());
    // The number of modules is left open, so the expected image follows from the children found:
    // any item with children has the parent image, and only a childless session has the session
    // image.
    EXPECT_EQ(session->data(0, ImageRole).toInt(), session->childCount() > 0 ? iiParent : iiSession);
    EXPECT_FALSE(window.ParamsShown());
    EXPECT_FALSE(window.actDisconnect()->isEnabled());
    for (int i = 0; i < session->childCount(); ++i) {
        QTreeWidgetItem* child = session->child(i);
        EXPECT_EQ(child->data(0, ImageRole).toInt(), child->childCount() > 0 ? iiParent : iiLeaf);
    }
    // The server may report no modules for this session; the check of a selected child then has
    // nothing to work on.
    if (session->childCount() > 0) {
        window.InfoTree()->setCurrentItem(session->child(0));
        EXPECT_TRUE(window.ParamsShown());
        EXPECT_FALSE(window.actDisconnect()->isEnabled()); // a module is no session
    }

    window.InfoTree()->setCurrentItem(session);
    EXPECT_TRUE(window.ParamsShown());
    EXPECT_TRUE(window.actDisconnect()->isEnabled());
    EXPECT_FALSE(Param(window, QStringLiteral("Номер сеанса")).isEmpty());
    for (int i = 0; i < window.ParamList()->topLevelItemCount(); ++i) {
        const QString caption = window.ParamList()->topLevelItem(i)->text(0);
        // Two Latin letters in a row would mean that a parameter's raw name is shown in place of
        // its Russian caption; a single letter is let through.
        EXPECT_FALSE(caption.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
            << caption.toStdString();
    }

    {
        // First the answer "Нет": the question must name the user, and neither the session on the
        // server nor its entry in the tree may be lost.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        window.actDisconnect()->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, SDisconnectQuestion.arg(QStringLiteral("ivanova")));
    }
    EXPECT_TRUE(seller.LoggedCheck());
    ASSERT_NE(Session(window, QStringLiteral("ivanova")), nullptr);

    // Looked up afresh, so the test does not depend on an item pointer from before the question.
    window.InfoTree()->setCurrentItem(Session(window, QStringLiteral("ivanova")));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        window.actDisconnect()->trigger();
    }
    // The test calls no Refresh here: the window has to update its tree by itself after the
    // disconnect.
    EXPECT_EQ(Session(window, QStringLiteral("ivanova")), nullptr);
    EXPECT_FALSE(window.ParamsShown());
    // Asked over the seller's own connection, this shows that the server really ended the session
    // and that it did not just vanish from the tree.
    EXPECT_FALSE(seller.LoggedCheck());

    // The configuration reload reaches the server: no error box, and the status bar says so.
    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    window.actRefreshConfiguration()->trigger();
    EXPECT_TRUE(none.Requests().empty());
    // Only the fixed beginning is compared; what follows it is left open.
    EXPECT_TRUE(
        window.statusBar()->currentMessage().startsWith(QStringLiteral("Конфигурация сервера обновлена в ")))
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window.actRefresh()->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(window.actRefreshConfiguration()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
}

TEST_F(MonitorWindowTest, ARefusedLoginSaysWhy) {
    TServiceControlClient client;
    QString reason;
    // Two different refusals: first a wrong password, then a right one of a user who is no
    // administrator. Only the second has its exact text checked.
    EXPECT_EQ(ConnectMonitor(client, Target(), QStringLiteral("admin"), QStringLiteral("не тот"), reason),
              TMonitorLogin::mlRefused);
    EXPECT_FALSE(reason.isEmpty());
    // A refused login must not leave an open connection behind. The same client is then used
    // again, which works because Open begins with Close.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(ConnectMonitor(client, Target(), QStringLiteral("ivanova"), SellerPassword, reason),
              TMonitorLogin::mlRefused);
    EXPECT_EQ(reason, QStringLiteral("Пользователь ivanova не является Администратором"));
}

TEST_F(MonitorWindowTest, WithoutAConnectionTheWindowStaysEmptyAndSaysWhy) {
    TMonitorTarget target = Target();
    target.Channel.port = TestPort(); // nothing listens there
    TServiceControlClient client;
    QString reason;
    // A failed connection is told apart from a refused login, which gives mlRefused.
    ASSERT_EQ(ConnectMonitor(client, target, QStringLiteral("admin"), AdminPassword, reason),
              TMonitorLogin::mlNotConnected);
    TfrmMain window(client);
    window.ShowNotConnected(reason);
    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    // On a closed connection GetServerInfo leaves the tree empty and SystemRefresh returns without
    // a call. Nothing is raised, so no box may appear.
    window.Refresh();
    window.RefreshConfiguration();
    EXPECT_EQ(window.InfoTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(none.Requests().empty());
    // The reason must still be there after both refreshes; neither may overwrite it with a message
    // of success.
    EXPECT_EQ(window.statusBar()->currentMessage(), SNotConnected.arg(reason));
}

TEST_F(MonitorWindowTest, NothingIsClipped) {
    auto sellerLine = Dial();
    SessionClient seller(sellerLine->CreateObject(QzQuarvoServer2ProgID));
    // With a user logged in, the tree has at least one entry, which the selection of item 0 below
    // relies on.
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0);
    TServiceControlClient client;
    QString reason;
    ASSERT_EQ(ConnectMonitor(client, Target(), QStringLiteral("admin"), AdminPassword, reason),
              TMonitorLogin::mlLoggedIn);
    TfrmMain window(client);
    window.Refresh();
    // An empty list means no findings; comparing lists rather than sizes prints the findings on a
    // failure.
    EXPECT_EQ(CheckWindowLayout(&window), QStringList());
    // Selecting a session brings up the parameters, so the layout is checked a second time with
    // that part visible.
    window.InfoTree()->setCurrentItem(window.InfoTree()->topLevelItem(0));
    EXPECT_EQ(CheckWindowLayout(&window), QStringList());
}

} // namespace
