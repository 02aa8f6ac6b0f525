// The connection state the console shows follows the session: "Автономная работа" is ticked
// exactly while offline, from the start and across a disconnect and a new connection; and a
// client dropped from the connections window of the real server (the windowed server of this
// process on a loopback port) turns the console offline within its keep-alive period, with the
// reason in the status bar.

#include "QzScktForm.h"
#include "RDMSharedObject.h"
#include "ServerWindowed.h"

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/EventLoopWait.h"
#include "support/LayoutFileScope.h"
#include "support/ServerSite.h"
#include "support/ServersFixture.h"

#include <Cockpit.h>
#include <ConsoleServices.h>

#include <corelib/ConsoleActions.h>
#include <coreui/QzDialogAnswers.h>
#include <srvcore/QzAppServerSecurity.h>
#include <testing/TestPorts.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class ConnectionState : public ServerSite {
protected:
    static inline const QString UserName = QStringLiteral("ivanova");
    static inline const QString UserPassword = QStringLiteral("продавец-1");

    void SetUp() override {
        ServerSite::SetUp();
        SetEnv("VORNA_ADMIN_PASSWORD", AdminPassword);
        const quint16 port = TestPort();
        WriteSettings("TrayIcon=1\n[Socket Server]\nTlsPlain=1\nPorts=" + QByteArray::number(port) + '\n');
        server = std::make_unique<TWindowedServer>();
        ASSERT_TRUE(server->Start()) << "the server did not start";
        // A seller of a shop's enterprise: the console logs in with a role.
        TQzAppServerSecurity& security = *SharedObject()->Security();
        TGUID enterprise, role, user;
        ASSERT_TRUE(security.EditEnterprise(S("Магазин"), QString(), 0, enterprise));
        ASSERT_TRUE(security.EditRole(S("Продавцы"), QString(), enterprise, role));
        ASSERT_TRUE(security.EditUser(UserName, UserPassword, QString(), 2, 0, 0, 0, 0, 0x80, user));
        ASSERT_TRUE(security.AddUserToRole(user, role, false));
        servers.Write({S("[Тест]"), S("ConnectionType=2"), S("Host=127.0.0.1"), S("Port=%1").arg(port),
                       S("TlsPlain=1"), S("ConnectName=CT_BROKER")});
        SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
        GetBrokerEntry()->SetIniSection(QString());
    }
    void TearDown() override {
        EndTestSession();
        server.reset();
        ServerSite::TearDown();
    }

    TServersFile servers;
    LayoutFileScope layout;
    std::unique_ptr<TWindowedServer> server;
};

TEST_F(ConnectionState, OfflineIsTickedExactlyWhileOffline) {
    TCockpit cockpit(nullptr, {S("Cockpit"), S("/server=Тест")});
    QAction* offline = cockpit.Services()->GetAction(actDisconnect);
    ASSERT_NE(offline, nullptr);
    EXPECT_TRUE(offline->isChecked());
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected());
    EXPECT_FALSE(offline->isChecked());

    // The user goes offline through the action (its tick comes first) and connects again.
    offline->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_TRUE(offline->isChecked());
    cockpit.ConnectToServer(S("Тест"));
    ASSERT_TRUE(cockpit.IsConnected());
    EXPECT_FALSE(offline->isChecked());
    EXPECT_EQ(cockpit.AppServerCaption(), S("Тест"));
}

TEST_F(ConnectionState, AClientDroppedByTheServerGoesOfflineWithTheReason) {
    TCockpit cockpit(nullptr, {S("Cockpit"), S("/server=Тест")});
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected());
    const int keepAlive = GetBrokerEntry()->KeepAlivePeriod();

    // The operator drops the console's connection in the server's connections window; the console
    // hears why, as when the server ends its session, and says so once.
    TSocketForm& connections = server->Windows().Connections();
    ASSERT_TRUE(WaitFor([&] { return connections.Connections().rowCount() == 1; }, 60000));
    connections.ConnectionList().selectionModel()->select(
        connections.Connections().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Да"))});
        connections.DisconnectButton().click();
    }
    TQzDialogAnswerScope told({TQzDialogAnswer::Press(S("OK"))});
    EXPECT_TRUE(WaitFor([&] { return !cockpit.IsConnected() && !told.Requests().empty(); }, keepAlive))
        << "still connected";
    ASSERT_EQ(told.Requests().size(), 1u);
    EXPECT_EQ(told.Requests()[0].Text, S("Соединение разорвано администратором сервера"));
    EXPECT_EQ(cockpit.AppServerCaption(),
              S("Автономная работа: Соединение разорвано администратором сервера"));
    EXPECT_FALSE(GetBrokerEntry()->LostReason().isEmpty());
    EXPECT_TRUE(cockpit.Services()->GetAction(actDisconnect)->isChecked());
}

} // namespace
