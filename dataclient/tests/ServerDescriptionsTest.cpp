// Server descriptions read from the servers file into the session: what each key becomes, the
// defaults, the alias list, and the selection rules of the broker.

#include "dataclient/DBClientErrors.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/ServersIniFile.h"
#include "support/ServersFixture.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct ServerDescriptions : ::testing::Test {
    TServersFile file;
    TIntrConnectionBroker& session = *GetBrokerEntry();
};

TEST_F(ServerDescriptions, EveryKeyOfAWrittenDescriptionReachesTheSessionAndItsConnection) {
    // Written as the configuration program writes a description: every key, then the aliases.
    {
        TMemIniFile ini(file.Path());
        const QString s = Q("Склад (HTTP)");
        ini.WriteInteger(s, Q("ConnectionType"), 1);
        ini.WriteInteger(s, Q("Port"), 212);
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"ComputerName", "dcom-host"},
                 {"Host", "socket-host"},
                 {"URL", "https://srv.example/scripts/httpsrvr.dll"},
                 {"UserName", "web"},
                 {"Password", "секрет"},
                 {"Proxy", "proxy.example:3128"},
                 {"ProxyByPass", "*.local"},
                 {"CipherDataPackets", "1"},
                 {"CompressionDataPackets", "3"},
                 {"CipherFiles", "1"},
                 {"CompressionFiles", "2"},
                 {"ConnectName", "CT_SYNC"},
                 {"QzDB", "Склад"},
                 {"TlsCaFile", "%InstallRoot%\\Bin\\ca.pem"}})
            ini.WriteString(s, Q(key), Q(value));
        ini.UpdateFile();
    }
    session.SetIniSection(Q("Склад (HTTP)"));
    EXPECT_EQ(session.IniSection(), Q("Склад (HTTP)"));
    EXPECT_EQ(session.ConnectionType(), scWeb);
    EXPECT_EQ(&session.GetDispatchConnection(), &ServerConnection(scWeb));
    EXPECT_EQ(session.GetCipherDataPackets(), 1);
    EXPECT_EQ(session.GetCompressionDataPackets(), 3);
    EXPECT_EQ(session.GetCipherFiles(), 1);
    EXPECT_EQ(session.GetCompressionFiles(), 2);
    EXPECT_EQ(session.GetConnectName(), Q("CT_SYNC"));
    EXPECT_EQ(session.ClientInfo().ParamByName(Q("ConnectionType"))->AsInteger(), scWeb);

    const TWebProperties& web = session.WebProperties();
    EXPECT_EQ(web.URL(), Q("https://srv.example/scripts/httpsrvr.dll"));
    EXPECT_EQ(web.UserName(), Q("web"));
    EXPECT_TRUE(web.HasPassword());
    EXPECT_EQ(web.Proxy(), Q("proxy.example:3128"));
    EXPECT_EQ(web.ProxyByPass(), Q("*.local"));
    EXPECT_FALSE(web.Tls().plain);
    EXPECT_EQ(web.Tls().caCertificatesFile, DeskClientSettings().GetBinPath() + Q("ca.pem"));
    // Only the HTTP connection was set; the socket keeps its own host.
    EXPECT_NE(SocketConnection().Host(), Q("socket-host"));
    EXPECT_EQ(session.GetAliases(), QStringList{Q("QzDB=Склад")});
}

TEST_F(ServerDescriptions, DefaultsOfASocketDescriptionAndTheAliasList) {
    file.Write({Q("[Бухгалтерия]"), Q("ConnectionType=2"), Q("QzDB=Buh"), Q("cipherfiles=1"),
                Q("; a comment"), Q("Port=7000"), Q("Region=Север"), Q("ConnectName=CT_ADMIN"),
                Q("ComputerName=x"), Q("URL=https://x"), Q("Last=1"), Q("[Пустой сокет]"),
                Q("ConnectionType=2")});
    session.SetIniSection(Q("Бухгалтерия"));
    EXPECT_EQ(session.GetAliases(), (QStringList{Q("QzDB=Buh"), Q("Region=Север"), Q("Last=1")}));
    EXPECT_EQ(session.GetCipherFiles(), 1);
    EXPECT_EQ(session.SocketProperties().Port(), 7000);

    session.SetIniSection(Q("Пустой сокет"));
    EXPECT_EQ(session.ConnectionType(), scSocket);
    EXPECT_EQ(session.SocketProperties().Host(), LocalComputerName());
    EXPECT_EQ(session.SocketProperties().Port(), 211);
    EXPECT_EQ(SocketConnection().ChannelSettings().host, LocalComputerName());
    EXPECT_EQ(SocketConnection().ChannelSettings().port, 211);
    EXPECT_EQ(session.GetConnectName(), Q("CT_CONSOLE"));
    EXPECT_EQ(session.GetCipherFiles(), 0);
    EXPECT_TRUE(session.GetAliases().isEmpty());
    EXPECT_EQ(session.OldIniSection(), Q("Бухгалтерия"));

    // A DCOM description without a machine reaches this one.
    file.Write({Q("[Местный]"), Q("ComputerName=")});
    session.SetIniSection(Q("Местный"));
    EXPECT_EQ(session.ConnectionType(), scDCOM);
    EXPECT_EQ(DCOMConnection().ChannelSettings().host, Q("localhost"));
    EXPECT_EQ(DCOMConnection().ChannelSettings().port, 211);
}

TEST_F(ServerDescriptions, AMissingSectionChoosesDCOMAndLeavesTheSettingsAsTheyWere) {
    file.Write({Q("[Основной]"), Q("ConnectionType=2"), Q("CompressionDataPackets=2"), Q("QzDB=Main")});
    session.SetIniSection(Q("Основной"));
    session.SetIniSection(Q("Нет такого"));
    EXPECT_EQ(session.IniSection(), Q("Нет такого"));
    EXPECT_EQ(session.ConnectionType(), scDCOM);
    EXPECT_EQ(session.GetCompressionDataPackets(), 2);
    EXPECT_EQ(session.GetAliases(), QStringList{Q("QzDB=Main")});
}

TEST_F(ServerDescriptions, SelectingTheCurrentSectionAgainReadsNothing) {
    file.Write({Q("[A]"), Q("ConnectionType=2"), Q("Port=5000")});
    session.SetIniSection(Q("A"));
    file.Write({Q("[A]"), Q("ConnectionType=1")});
    session.SetIniSection(Q("A"));
    EXPECT_EQ(session.ConnectionType(), scSocket);
    EXPECT_EQ(session.SocketProperties().Port(), 5000);
    // Names are compared exactly: another spelling is another selection.
    session.SetIniSection(Q("a"));
    EXPECT_EQ(session.ConnectionType(), scWeb);
}

TEST_F(ServerDescriptions, ALongNameIsRecordedCutTo255Characters) {
    const QString name(300, QLatin1Char('N'));
    session.SetIniSection(name);
    EXPECT_EQ(session.IniSection(), name.left(255));
}

TEST_F(ServerDescriptions, CipherAndCompressionSettingsAreKeptAs16BitValues) {
    file.Write({Q("[W]"), Q("CipherDataPackets=65537"), Q("CompressionFiles=-1")});
    session.SetIniSection(Q("W"));
    EXPECT_EQ(session.GetCipherDataPackets(), 1);
    EXPECT_EQ(session.GetCompressionFiles(), 65535);
}

TEST_F(ServerDescriptions, AConnectionTypeOutsideTheThreeKindsIsAnErrorOfTheDescription) {
    file.Write({Q("[Good]"), Q("ConnectionType=2"), Q("[Bad]"), Q("ConnectionType=3"), Q("QzDB=Bad")});
    session.SetIniSection(Q("Good"));
    try {
        session.SetIniSection(Q("Bad"));
        FAIL();
    } catch (const EDBClientError& e) {
        EXPECT_EQ(e.Message(), Q("Неизвестный тип подключения к серверу: 3"));
    }
    EXPECT_EQ(session.IniSection(), Q("Good"));
    EXPECT_EQ(session.ConnectionType(), scSocket);
    EXPECT_TRUE(session.GetAliases().isEmpty());
    EXPECT_THROW(session.SetConnectionType(-1), EDBClientError);
    EXPECT_THROW(ServerConnection(3), EDBClientError);

    // In design mode the kind read stays as it was and the selection goes on.
    TQzConnectionBroker designed;
    designed.SetDesigning(true);
    designed.SetIniSection(Q("Bad"));
    EXPECT_EQ(designed.IniSection(), Q("Bad"));
    EXPECT_EQ(session.ConnectionType(), scSocket);
}

TEST_F(ServerDescriptions, AServersFileThatCannotBeReadIsReported) {
    QDir(file.Path()).mkpath(Q(".")); // a folder where the file should be
    const QString before = session.IniSection();
    EXPECT_THROW(session.SetIniSection(Q("X")), EDBClientError);
    EXPECT_EQ(session.IniSection(), before);
}

TEST_F(ServerDescriptions, SectionListInFileOrder) {
    file.Write({Q("[Второй]"), Q("[Первый]"), Q("Port=1"), Q("[Третий]")});
    QStringList names{Q("old")};
    session.GetIniSectionList(&names);
    EXPECT_EQ(names, (QStringList{Q("Второй"), Q("Первый"), Q("Третий")}));
    session.GetIniSectionList(nullptr);
}

TEST_F(ServerDescriptions, AComponentWritesThroughOnlyInDesignMode) {
    SocketConnection().SetHost(Q("before"));
    TQzConnectionBroker running;
    running.SocketProperties().SetHost(Q("from a running form"));
    running.SocketProperties().SetCipherDataPackets(1);
    running.SetConnectName(Q("CT_OTHER"));
    EXPECT_EQ(SocketConnection().Host(), Q("before"));
    EXPECT_EQ(session.GetCipherDataPackets(), 0);
    EXPECT_EQ(session.GetConnectName(), Q("CT_CONSOLE"));
    // Reading answers the session's values on every component.
    EXPECT_EQ(running.SocketProperties().Host(), Q("before"));

    TQzConnectionBroker designed;
    designed.SetDesigning(true);
    designed.SocketProperties().SetHost(Q("at design time"));
    designed.SocketProperties().SetCipherDataPackets(1);
    designed.SetConnectName(Q("CT_DESIGN"));
    EXPECT_EQ(SocketConnection().Host(), Q("at design time"));
    EXPECT_EQ(session.GetCipherDataPackets(), 0);
    EXPECT_EQ(session.GetConnectName(), Q("CT_DESIGN"));
}

TEST_F(ServerDescriptions, AComponentChangesTheKindOnlyWhileNoSectionIsCurrent) {
    TQzConnectionBroker form;
    form.SetConnectionType(scSocket);
    EXPECT_EQ(session.ConnectionType(), scSocket);
    file.Write({Q("[H]"), Q("ConnectionType=1")});
    session.SetIniSection(Q("H"));
    form.SetConnectionType(scDCOM);
    EXPECT_EQ(session.ConnectionType(), scWeb);
    EXPECT_EQ(form.ConnectionType(), scWeb);
}

TEST_F(ServerDescriptions, APasswordInsideTheAddressIsRefusedWithoutShowingIt) {
    file.Write(
        {Q("[P]"), Q("ConnectionType=1"), Q("URL=https://user:tajna@srv.example/scripts/httpsrvr.dll")});
    session.SetIniSection(Q("P"));
    try {
        session.GetDispatchConnection().SetConnected(true);
        FAIL();
    } catch (const EDBClientError& e) {
        EXPECT_FALSE(e.Message().contains(Q("tajna")));
        EXPECT_TRUE(e.Message().contains(Q("srv.example")));
    }
    EXPECT_FALSE(session.GetConnected());
    EXPECT_TRUE(session.GetAppServer().IsNull());
    EXPECT_EQ(session.GetServer(), nullptr);
}

} // namespace

namespace {

TEST_F(ServerDescriptions, PublishedPropertiesAreNotStoredAndThePasswordReadsEmpty) {
    file.Write({Q("[Web]"), Q("ConnectionType=1"), Q("UserName=web"), Q("Password=секрет")});
    session.SetIniSection(Q("Web"));
    TQzConnectionBroker form;
    TObject* web = GetObjectProp(form, *GetPropInfo(form, Q("WebProperties")));
    ASSERT_TRUE(web);
    EXPECT_EQ(GetPropValue(*web, Q("UserName")).ToString(), Q("web"));
    EXPECT_TRUE(GetPropValue(*web, Q("Password")).ToString().isEmpty());
    EXPECT_TRUE(session.WebProperties().HasPassword());
    for (const TPropInfo* prop : ClassInfoOf(*web)->Properties())
        EXPECT_FALSE(IsStoredProp(*web, *prop)) << prop->Name.toStdString();
    EXPECT_EQ(GetPropValue(form, Q("ConnectionType")).ToInt(), scWeb);
    EXPECT_FALSE(IsStoredProp(form, *GetPropInfo(form, Q("IniSection"))));
    EXPECT_FALSE(IsStoredProp(form, *GetPropInfo(form, Q("ConnectName"))));
    session.SetConnectName(Q("CT_SYNC"));
    EXPECT_TRUE(IsStoredProp(form, *GetPropInfo(form, Q("ConnectName"))));
}

} // namespace
