// The pieces of the server's start-up that a test reaches without the program: the switches of
// its command line, its listeners from the settings, and the TLS they get on a new site.

#include "QzScktMain.h"
#include "ServerTls.h"
#include "SvrStartMgr.h"

#include "support/ServerSite.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/ClassRegistry.h>
#include <srvcore/SvrIni.h>
#include <testing/TestPorts.h>

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

TEST(ServerSwitches, SwitchesAreWordsAfterADashOrASlashInAnyCase) {
    const struct {
        QStringList arguments;
        bool install, uninstall, regServer, unregServer;
    } cases[] = {
        {{"ServerHost"}, false, false, false, false},
        {{"ServerHost", "-install"}, true, false, false, false},
        {{"ServerHost", "/UnInstall"}, false, true, false, false},
        {{"ServerHost", "-RegServer"}, false, false, true, false},
        {{"ServerHost", "/unregserver", "-INSTALL"}, true, false, false, true},
        {{"ServerHost", "install", "regserver"}, false, false, false, false}, // no switch character
        {{"-install"}, false, false, false, false},                           // the program itself
    };
    for (const auto& c : cases) {
        const TServerSwitches s = TServerSwitches::Parse(c.arguments);
        const std::string name = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(s.Install, c.install) << name;
        EXPECT_EQ(s.Uninstall, c.uninstall) << name;
        EXPECT_EQ(s.RegServer, c.regServer) << name;
        EXPECT_EQ(s.UnregServer, c.unregServer) << name;
        EXPECT_EQ(s.IsServiceSwitch(), c.install || c.uninstall) << name;
        EXPECT_EQ(s.IsRegistrationSwitch(), c.install || c.uninstall || c.regServer || c.unregServer) << name;
    }
}

struct Listeners : ServerSite {
    TRpcClassRegistry classes;
    TRpcTlsSettings plain{true, {}, {}, {}};

    // Writes ServerHost.ini; its name.
    QString SettingsFile(const QString& text) {
        QFile file(DeskClientSettings().GetBinPath() + QStringLiteral("ServerHost.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return file.fileName();
    }
};

// Every listed port gets one listener, a port listed twice one only; a list entry that is no
// port stops the start; a port someone holds is reported with its number.
TEST_F(Listeners, OnePerListedPort) {
    const quint16 free[2] = {TestPort(), TestPort()};
    TServerHostIni ini(SettingsFile(
        QStringLiteral("[Socket Server]\nPorts=%1, %2,%1\n[%2]\nTimeout=5\n").arg(free[0]).arg(free[1])));
    TSocketListeners listeners(ini, classes, plain);
    listeners.RefreshListeners();
    EXPECT_EQ(listeners.Ports(), (QList<quint16>{free[0], free[1]}));
    listeners.RefreshListeners(); // nothing new to open
    EXPECT_EQ(listeners.Ports().size(), 2);
    EXPECT_TRUE(listeners.Clients().empty());
    listeners.Close();
    EXPECT_TRUE(listeners.Ports().isEmpty());

    TServerHostIni bad(SettingsFile(QStringLiteral("[Socket Server]\nPorts=21x\n")));
    TSocketListeners none(bad, classes, plain);
    EXPECT_THROW(none.RefreshListeners(), EConvertError);

    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    TServerHostIni held(SettingsFile(QStringLiteral("[Socket Server]\nPorts=%1\n").arg(holder.serverPort())));
    TSocketListeners refused(held, classes, plain);
    try {
        refused.RefreshListeners();
        FAIL();
    } catch (const ERpcError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Error opening port %1 with error: ").arg(holder.serverPort())))
            << e.what();
    }
}

// A new site gets its own certificate in the Bin folder; files the settings name are taken as
// they are (a relative name in the Bin folder) and never made; TlsPlain turns TLS off.
TEST_F(Listeners, TheCertificateOfANewSite) {
    const QString bin = DeskClientSettings().GetBinPath();
    const TRpcTlsSettings made = ServerTlsSettings(TServerHostIni(SettingsFile(QString())));
    EXPECT_FALSE(made.plain);
    EXPECT_EQ(made.certificateFile, bin + QStringLiteral("ServerHost.crt"));
    EXPECT_EQ(made.privateKeyFile, bin + QStringLiteral("ServerHost.key"));
    EXPECT_TRUE(QFile::exists(made.certificateFile));
    const QByteArray first = [&] {
        QFile file(made.certificateFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ServerTlsSettings(TServerHostIni(SettingsFile(QString()))); // already there: kept
    QFile again(made.certificateFile);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first);

    const TRpcTlsSettings named = ServerTlsSettings(TServerHostIni(SettingsFile(
        QStringLiteral("[Socket Server]\nTlsCertificateFile=tls\\site.crt\nTlsKeyFile=/etc/site.key\n"))));
    EXPECT_EQ(named.certificateFile, bin + QStringLiteral("tls/site.crt"));
    EXPECT_EQ(named.privateKeyFile, QStringLiteral("/etc/site.key"));
    EXPECT_FALSE(QFile::exists(named.certificateFile));

    EXPECT_TRUE(
        ServerTlsSettings(TServerHostIni(SettingsFile(QStringLiteral("[Socket Server]\nTlsPlain=1\n"))))
            .plain);
}

} // namespace
