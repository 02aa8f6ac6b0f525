/*
 * Drives a running site the way a console does, and checks with that client that saved data
 * outlives a restart of the server. A client points the shared setting for the servers file at the
 * site, connects through the broker or on a socket of its own, logs in and chooses a profile.
 * Packets then pass through the session, which protects what is sent and unprotects what is read,
 * so a login has to come before Read and Apply.
 */
#include "support/DemoClient.h"

#include <corelib/ConsoleSettings.h>
#include <dataclient/QzDBClient.h>
#include <rpc/Dispatch.h>
#include <rpc/SocketChannel.h>

#include <QzQuarvoServer2.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

// The old setting is saved in the initializer list, which runs before the body overwrites it.
// Clients whose lives overlap must go in reverse order: if A saves X and B then saves A's path,
// destroying A first restores X, and B afterwards puts A's path back.
TDemoClient::TDemoClient(const TServerProcess& site, const QString& section)
    : m_site(site), m_savedServers(DeskClientSettings().Value(TDeskValue::AppServersIniFile)), m_section(section) {
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile,
                                  site.Path(QStringLiteral("Bin/appserver.ini")));
}

TDemoClient::~TDemoClient() {
    Close();
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, m_savedServers);
}

void TDemoClient::Login(const QString& user, const QString& password, bool chooseProfile) {
    TIntrConnectionBroker& broker = *GetBrokerEntry();
    // Read anew: an earlier test may have chosen the same description of another site.
    broker.SetIniSection(QString());
    broker.SetIniSection(m_section);
    // A sanitized server on a busy machine may take long over a call; a hung one is caught by
    // the test's own time-out.
    broker.GetDispatchConnection().SetCallTimeoutMs(300000);
    // The transport only: the test speaks the login itself.
    broker.GetDispatchConnection().SetConnected(true);
    m_session = std::make_unique<SessionClient>(broker.GetAppServer().ToInterface<IDispatch>());
    if (m_session->Login(user, password) != 0)
        throw std::runtime_error("login refused: " + m_session->LastError().toStdString());
    if (chooseProfile) ChooseProfile();
}

void TDemoClient::LoginOnOwnLine(const QString& user, const QString& password, bool chooseProfile) {
    const QString ini = QString::fromUtf8(m_site.Read(QStringLiteral("Bin/ServerHost.ini")));
    // Multiline mode lets ^ match at the start of a line, so HttpPorts= is not taken for Ports=.
    // The group stops at the first non-digit: Ports=211,212 would give 211.
    const QRegularExpressionMatch ports =
        QRegularExpression(QStringLiteral("^Ports=(\\d+)"), QRegularExpression::MultilineOption).match(ini);
    if (!ports.hasMatch()) throw std::runtime_error("the site's ServerHost.ini names no port");
    TSocketChannelSettings channel;
    channel.host = QStringLiteral("localhost");
    channel.port = quint16(ports.captured(1).toUInt());
    channel.tls.caCertificatesFile = m_site.Path(QStringLiteral("Bin/ServerHost.crt"));
    TRpcConnectionOptions options;
    options.callTimeoutMs = 300000;
    // The session's server object is made on m_line, and a set m_line also tells Close which
    // connection to end.
    m_line = ConnectSocket(channel, options);
    m_session = std::make_unique<SessionClient>(m_line->CreateObject(QzQuarvoServer2ProgID));
    if (m_session->Login(user, password) != 0)
        throw std::runtime_error("login refused: " + m_session->LastError().toStdString());
    if (chooseProfile) ChooseProfile();
}

void TDemoClient::ChooseProfile() {
    // The last argument goes by reference as a slot for the server's answer, which is dropped with
    // the vector.
    std::vector<TDispArg> profile{TDispArg(Variant(DemoRoleID)), TDispArg(Variant(DemoEnterpriseID)),
                                  TDispArg(Variant(QStringLiteral("Продавцы"))),
                                  TDispArg(Variant(QStringLiteral("Демо-магазин"))),
                                  TDispArg::ByRef(Variant())};
    DispatchCall(m_session->Server(), QStringLiteral("SelectProfile"), profile);
}

void TDemoClient::Open(const QString& user, const QString& password) {
    Login(user, password);
    DispatchCall(m_session->Server(), QStringLiteral("CreateBusinessModule"),
                 {TDispArg(Variant(QStringLiteral("SHOP"))), TDispArg(Variant())});
}

void TDemoClient::Read(const QString& provider, TClientDataSet& rows) {
    int count = 0;
    Variant params, owner;
    // A count of -1 asks for the whole set in one packet, and grReset makes the provider start at
    // its first row. An empty packet counts as a failure, not as a table without rows.
    const Variant packet =
        m_session->App().AS_GetRecords(provider, -1, count, grMetaData | grReset, QString(), params, owner);
    if (packet.IsEmptyOrNull())
        throw std::runtime_error("no rows from " + provider.toStdString() + ": " +
                                 m_session->LastError().toStdString());
    rows.SetData(m_session->Unprotect(packet));
}

int TDemoClient::Apply(const QString& provider, TClientDataSet& rows) {
    int errors = 0;
    Variant owner;
    // -1 sets no limit on errors, so one refused row does not stop the others from being saved.
    // The returned report is dropped and `rows` is not merged here, so its delta still holds the
    // changes that were sent.
    m_session->App().AS_ApplyUpdates(provider, m_session->Protect(rows.Delta()), -1, errors, owner);
    return errors;
}

void TDemoClient::Close() {
    // The session was built on an object of the connection, so it goes first, while that
    // connection still exists.
    m_session.reset();
    if (m_line) {
        m_line.reset();
        return;
    }
    GetBrokerEntry()->SetConnected(false);
}

namespace {

void CheckDemoRoundTrip(TServerProcess& site);

} // namespace

// A failure shows what the server said.
void CheckDemoSurvivesRestart(TServerProcess& site) {
    try {
        CheckDemoRoundTrip(site);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\nServerHost:\n" << site.Output().toStdString();
    }
}

namespace {

void CheckDemoRoundTrip(TServerProcess& site) {
    const QString password = QStringLiteral("продавец-1");
    site.InstallDemo(QStringLiteral("admin-1"), password);
    site.StartOnFreePort();
    {
        TDemoClient client(site);
        client.Open(QStringLiteral("ivanova"), password);
        TClientDataSet goods;
        client.Read(QStringLiteral("pvdGoods"), goods);
        EXPECT_EQ(goods.RecordCount(), 7);
        ASSERT_TRUE(goods.Locate(QStringLiteral("ID"), Variant(4)));
        EXPECT_EQ(goods.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Бумага офисная А4"));
        goods.Edit();
        goods.FieldByName(QStringLiteral("NAME"))
            ->SetAsString(QStringLiteral("Бумага офисная А4, 500 листов"));
        goods.FieldByName(QStringLiteral("QTY"))->SetAsInteger(77);
        goods.Post();
        ASSERT_TRUE(goods.Locate(QStringLiteral("ID"), Variant(6)));
        goods.Edit();
        goods.FieldByName(QStringLiteral("QTY"))->SetAsInteger(1);
        goods.Post();
        // Both edits travel in one delta: row 4 is accepted and row 6 refused, hence one error.
        EXPECT_EQ(client.Apply(QStringLiteral("pvdGoods"), goods), 1);

        TClientDataSet orders;
        client.Read(QStringLiteral("pvdOrderList"), orders);
        ASSERT_EQ(orders.RecordCount(), 5);
        EXPECT_EQ(orders.FieldByName(QStringLiteral("CUSTOMER"))->AsString(),
                  QStringLiteral("ООО «Северный ветер»"));
        // Stopped while the client is still connected.
        EXPECT_EQ(site.Stop(SIGTERM), 0) << site.Output().toStdString();
    }
    EXPECT_TRUE(site.Ended().err.contains(QStringLiteral("остановлен"))) << site.Ended().err.toStdString();

    // Plain Start changes no settings, so the server comes back on the port that StartOnFreePort
    // wrote.
    ASSERT_TRUE(site.Start()) << site.Ended().err.toStdString();
    {
        TDemoClient client(site);
        client.Open(QStringLiteral("ivanova"), password);
        TClientDataSet goods;
        client.Read(QStringLiteral("pvdGoods"), goods);
        ASSERT_TRUE(goods.Locate(QStringLiteral("ID"), Variant(4)));
        EXPECT_EQ(goods.FieldByName(QStringLiteral("NAME"))->AsString(),
                  QStringLiteral("Бумага офисная А4, 500 листов"));
        EXPECT_EQ(goods.FieldByName(QStringLiteral("QTY"))->AsInteger(), 77);
        ASSERT_TRUE(goods.Locate(QStringLiteral("ID"), Variant(6)));
        // 15 is the quantity from before the refused edit to 1.
        EXPECT_EQ(goods.FieldByName(QStringLiteral("QTY"))->AsInteger(), 15);
    }
    // The first stop used SIGTERM; SIGINT must end the server with code 0 as well.
    EXPECT_EQ(site.Stop(SIGINT), 0) << site.Output().toStdString();
}

} // namespace
