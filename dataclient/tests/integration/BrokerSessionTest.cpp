// The session broker against the real ServerHost program on a demo site of the test's own,
// reached over TLS: login through the unattended login service, business modules shared by
// brokers, every service of the server as a broker method, the keep-alive period the server's
// disconnect time-out asks for, a server that dies under a session and comes back, and a file
// sent and fetched protected and compressed. Keep-alive ticks are run by the test itself.

#include "SessionLists.h"
#include "SessionMembers.h"

#include "dataclient/CredentialsLogin.h"
#include "dataclient/DBClientErrors.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/QzParams.h>
#include <registry/Registry.h>
#include <rpc/Dispatch.h>
#include <rpc/SocketChannel.h>
#include <srvcore/SvrTreeInfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "dataclient_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const QString UserName = Q("ivanova");
const QString UserPassword = Q("продавец-1");
const QString AdminPassword = Q("admin-1");
const TGUID DemoUser = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A03}");
const TGUID DemoRole = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A02}");
const TGUID DemoEnterprise = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}");

// A listener that counts the notices it gets.
struct TCountingHooker : IConnectionHooker {
    int connects = 0;
    int disconnects = 0;
    int AppServerConnectEvent() override { return ++connects, 0; }
    int AppServerDisconnectEvent() override { return ++disconnects, 0; }
};

struct BrokerSession : ::testing::Test {
    std::unique_ptr<TServerProcess> site;
    TServersFile servers;
    TIntrConnectionBroker& session = *GetBrokerEntry();
    std::shared_ptr<TCredentialsLogin> login = std::make_shared<TCredentialsLogin>(UserName, UserPassword);
    quint16 port = 0;

    static void SetUpTestSuite() { App(); }
    void SetUp() override { SetLoginService(login); }
    void TearDown() override {
        try {
            DoDisconnect();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "disconnect: " << e.what();
        }
        InitializeAbnormalDisconnectEvent(nullptr, 0);
        SetLoginService(nullptr);
        CloseServerConnections();
        if (HasFailure() && site) std::cerr << "ServerHost:\n" << site->Output().toStdString();
    }

    // The demo site with the server's disconnect time-out in minutes and a module section for
    // the connect name of the test's description, started on a free port.
    void Start(int timeoutMinutes, const QString& machineHive = QString(), bool https = false) {
        site = std::make_unique<TServerProcess>();
        if (!machineHive.isEmpty()) site->SetVariable(Q("VORNA_MACHINE_HIVE"), machineHive);
        site->InstallDemo(AdminPassword, UserPassword);
        QString ini = QString::fromUtf8(site->Read(Q("Bin/ServerHost.ini")));
        ini.replace(QRegularExpression(Q("^ForceDisconnectTimeout=.*$"), QRegularExpression::MultilineOption),
                    Q("ForceDisconnectTimeout=%1").arg(timeoutMinutes));
        ini += Q("\n[CT_BROKER]\nSHOP=libDemoShop.so\n");
        site->Write(Q("Bin/ServerHost.ini"), ini.toUtf8());
        port = site->StartOnFreePort(https);
        Describe({});
    }

    // The description "Демо" of the site's HTTPS port in place of its socket port.
    void DescribeHttps() {
        servers.Write(QStringList{Q("[Демо]"), Q("ConnectionType=1"),
                                  Q("URL=https://localhost:%1/").arg(site->HttpPort()),
                                  Q("TlsCaFile=") + site->Path(Q("Bin/ServerHost.crt")),
                                  Q("ConnectName=CT_BROKER"), Q("SHOP_DB=DEMO")});
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
    }

    // Ends the sessions of `user` as the administrator does from SrvMonitor: the server's control
    // object over its socket port, logged in as the administrator.
    void EndSessionsOf(const QString& user) {
        TSocketChannelSettings channel;
        channel.host = Q("localhost");
        channel.port = port;
        channel.tls.caCertificatesFile = site->Path(Q("Bin/ServerHost.crt"));
        auto line = ConnectSocket(channel);
        auto control = line->CreateObject(Q("quarvoserver2.QzServiceControl2"));
        DispatchCall(*control, Q("Login"), {TDispArg(Variant(Q("admin"))), TDispArg(Variant(AdminPassword))});
        QByteArray bytes = DispatchCall(*control, Q("GetServerInfo")).Bytes();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        TSvrTreeInfo tree;
        tree.LoadFromStream(stream);
        int ended = 0;
        for (const TSvrTreeInfoNode* node = tree.GetFirst(); node; node = node->GetNextSibling())
            if (node->GetText() == user) {
                DispatchCall(*control, Q("DisconnectUser"),
                             {TDispArg(Variant(node->Params()->ParamByName(Q("RDMID"))->AsInteger()))});
                ++ended;
            }
        ASSERT_GT(ended, 0) << "no session of " << user.toStdString();
    }

    // The description "Демо" of the site's server, with these lines besides, selected afresh:
    // the session keeps the description it read last, which may be an earlier test's site of
    // the same name, and selecting the current name again reads nothing.
    void Describe(const QStringList& extra) {
        servers.Write(QStringList{Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"),
                                  Q("Port=%1").arg(port),
                                  Q("TlsCaFile=") + site->Path(Q("Bin/ServerHost.crt")),
                                  Q("ConnectName=CT_BROKER"), Q("SHOP_DB=DEMO")} +
                      extra);
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
    }

    void Connect() {
        // A sanitized server on a busy machine may take long over a call.
        session.GetDispatchConnection().SetCallTimeoutMs(300000);
        ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull());
    }

    QStringList ProviderNames() {
        QStringList names, hints;
        session.GetProviderHints(&names, &hints);
        return names;
    }
};

// A call of the administrator's reaches an ordinary user with the server's own words.
void ExpectRefused(const char* what, const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << what << " answered";
    } catch (const EOleException& e) {
        EXPECT_TRUE(e.Message().contains(Q("только Администратору")))
            << what << ": " << e.Message().toStdString();
    }
}

TEST_F(BrokerSession, ALoginOpensTheSessionAndBrokersShareItsModules) {
    Start(10);
    TCountingHooker hooker;
    AddConnectionHookerInterface(&hooker);
    int connects = 0;
    InitializeGlobalConnectEvent([&connects](TObject*) { ++connects; });
    Connect();
    InitializeGlobalConnectEvent(nullptr);
    RemoveConnectionHookerInterface(&hooker);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(hooker.connects, 1);
    ASSERT_TRUE(IsGlobalAppServerConnected());
    EXPECT_EQ(GetGlobalAppServerName(), Q("Демо"));
    EXPECT_EQ(GetActiveUserName(), UserName);
    EXPECT_EQ(GetActiveProfileString(), Q("Продавцы (Демо-магазин)"));
    EXPECT_EQ(session.GetGUIDs(0), DemoUser);
    EXPECT_EQ(session.GetGUIDs(1), DemoRole);
    EXPECT_EQ(session.GetGUIDs(2), DemoEnterprise);
    EXPECT_EQ(session.GetGUIDs(3), TGUID{});
    EXPECT_EQ(session.GetWeight(), 2);
    EXPECT_FALSE(session.GetIsAdmin());
    EXPECT_EQ(session.GetSimpleLogin(), 0);
    EXPECT_EQ(session.GetProfileSubDir(), Q("Демо/ivanova/Демо-магазин/Продавцы/"));
    EXPECT_EQ(vSaveUserName, UserName);

    // Two brokers whose names differ in case keep one module of the server.
    EXPECT_TRUE(ProviderNames().isEmpty());
    {
        TQzConnectionBroker first;
        first.SetBusinessModule(Q("SHOP"));
        TQzConnectionBroker second;
        second.SetBusinessModule(Q("shop"));
        EXPECT_TRUE(ProviderNames().contains(Q("pvdGoods")));
        ASSERT_EQ(SessionLists().modules.size(), 1u);
        EXPECT_EQ(SessionLists().modules.front().second, 2);
        // A form's broker that lets go releases its own module only; the session stays.
        second.SetConnected(false);
        EXPECT_TRUE(IsGlobalAppServerConnected());
        EXPECT_EQ(SessionLists().modules.front().second, 1);
        second.SetConnected(true);
        EXPECT_EQ(SessionLists().modules.front().second, 2);
    }
    EXPECT_TRUE(SessionLists().modules.empty());
    EXPECT_TRUE(ProviderNames().isEmpty());

    // The whole disconnect logs out: the hooker is told and the transport closes.
    AddConnectionHookerInterface(&hooker);
    DoDisconnect();
    RemoveConnectionHookerInterface(&hooker);
    EXPECT_EQ(hooker.disconnects, 1);
    EXPECT_FALSE(IsGlobalAppServerConnected());
    EXPECT_TRUE(GetActiveUserName().isEmpty());
    EXPECT_FALSE(session.KeepAliveActive());
}

// The broker calls the session object's published members by their fixed numbers without asking the
// server: each number is the one the server answers for the name.
TEST_F(BrokerSession, ThePublishedMembersAreCalledByTheNumbersTheServerGivesThem) {
    Start(10);
    Connect();
    EXPECT_TRUE(MakesSessionObject(session.GetDispatchConnection()));
    const auto server = session.GetAppServer().ToInterface<IDispatch>();
    ASSERT_TRUE(server);
    for (const TSessionMember& member : SessionMembers()) {
        const QString name = QString::fromLatin1(member.name);
        std::vector<int> ids;
        ASSERT_EQ(server->GetIDsOfNames({name}, ids), S_OK) << member.name;
        EXPECT_EQ(ids, std::vector<int>{member.dispId}) << member.name;
        EXPECT_EQ(SessionMemberDispId(name.toUpper()), member.dispId) << member.name;
    }
    // A member the table does not publish goes by its name, and reaches that member.
    EXPECT_EQ(SessionMemberDispId(Q("ReleaseLock")), std::nullopt);
    ExpectRefused("ReleaseLock", [&] { session.ReleaseLock(Q("нет такого"), UserName); });
}

TEST_F(BrokerSession, AWrongPasswordIsRefusedWithTheServersReasonAndACancelStaysQuiet) {
    Start(10);
    SetLoginService(std::make_shared<TCredentialsLogin>(UserName, Q("не тот")));
    try {
        DoConnect(true, Q("Демо"), QString());
        ADD_FAILURE() << "logged in";
    } catch (const EDBClientError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(IsGlobalAppServerConnected());

    bool asked = false;
    InitializeGlobalBeforeConnectEvent([&asked](TQzConnectionBroker*, bool& allow) {
        asked = true;
        allow = false;
    });
    EXPECT_TRUE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull());
    InitializeGlobalBeforeConnectEvent(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(IsGlobalAppServerConnected());
}

// Every service of the server through the broker; those of the administrator are refused to
// an ordinary user with the server's reason, never answered empty.
TEST_F(BrokerSession, EveryServiceOfTheServerIsABrokerMethod) {
    Start(10);
    Connect();
    TQzConnectionBroker form;
    form.SetBusinessModule(Q("SHOP"));

    QStringList list{Q("stale")};
    form.GetBusinessModuleList(&list);
    // The demo site's own module, then those of its forms-and-queries module.
    EXPECT_EQ(list, (QStringList{Q("SHOP"), Q("MDBROWSER"), Q("MD_SYSTEM")}));
    form.GetOnlineUsers(&list);
    EXPECT_TRUE(list.contains(UserName)) << list.join(u',').toStdString();
    form.GetUsers(&list);
    EXPECT_TRUE(list.contains(UserName));
    form.GetUsersEx(&list);
    EXPECT_TRUE(list.contains(GUIDToString(DemoUser) + u'=' + UserName)) << list.join(u',').toStdString();
    QStringList names, hints;
    form.GetProviderHints(&names, &hints);
    ASSERT_EQ(names.size(), hints.size());
    EXPECT_EQ(hints.at(names.indexOf(Q("pvdGoods"))), Q("Товары"));
    names = QStringList{Q("stale")};
    form.GetProcHints(&names, &hints);
    EXPECT_TRUE(names.isEmpty());

    Variant owner;
    TParams params;
    EXPECT_FALSE(form.ExecAppServerProc(Q("NoSuchProc"), &params, owner));
    EXPECT_FALSE(ExecAppServerProc(Q("SHOP"), Q("NoSuchProc"), nullptr, owner));
    EXPECT_FALSE(form.IsUnitRunning(Q("NoSuchUnit")));

    // Security: an ordinary user reads, the administrator's changes are refused.
    // 3: the session's own user and role.
    EXPECT_EQ(form.CheckSecurityObject(stUser, GUIDToString(DemoUser), nullptr), 3);
    EXPECT_EQ(form.CheckSecurityObject(stRole, GUIDToString(DemoRole), nullptr), 3);
    EXPECT_THROW(form.EditSecurityObject(stRole, GUIDToString(DemoRole), Q("Кассиры"), &params),
                 EOleException);
    EXPECT_THROW(form.DeleteSecurityObject(stRole, GUIDToString(DemoRole)), EOleException);
    EXPECT_FALSE(form.ConfirmAction(1, Q("DELETE")));

    // Locks: the first taker holds the object.
    QString message;
    EXPECT_TRUE(form.LockObject(Q("ORDER-1"), QzDBClient::lsLock, message));
    EXPECT_FALSE(form.GetLockData().IsEmptyOrNull());
    form.LockObject(Q("ORDER-1"), QzDBClient::lsUnlock, message);
    // The server keeps its lock table for GetLockData: the list comes back empty.
    list = QStringList{Q("stale")};
    form.GetLockedList(&list, true);
    EXPECT_TRUE(list.isEmpty());
    // The demo site's numerator module lists its number series.
    form.GetNumeratorList(&list);
    EXPECT_EQ(list, QStringList{Q("ORDERNO")});

    // The rest of the server's services: the administrator's are refused to the seller with the
    // server's reason, the others answer.
    EXPECT_TRUE(form.GetBusinessTree().IsByteArray());
    TQzParams objectParams;
    form.GetBusinessObjectParams(btProvider, Q("pvdGoods"), &objectParams, true);
    ExpectRefused("RunUnit", [&] { form.RunUnit(Q("Unit"), nullptr, false, 0, 0); });
    ExpectRefused("RegisterTextDataModule",
                  [&] { form.RegisterDataModule(Q("M"), Q("m.pas"), {Q("unit m;")}, {}); });
    QTemporaryDir units;
    const QString unit = units.filePath(Q("m.pas"));
    QFile unitFile(unit);
    ASSERT_TRUE(unitFile.open(QIODevice::WriteOnly));
    unitFile.write("unit m;\nend.\n");
    unitFile.close();
    ExpectRefused("RegisterDataModule", [&] { form.RegisterDataModule(Q("M"), unit); });
    ExpectRefused("RegisterDLLModule", [&] { form.RegisterDLLModule(Q("M"), unit); });
    form.GetSubjects(&list);
    EXPECT_FALSE(form.CreateSubject(Q("Новости")));
    EXPECT_FALSE(form.DeleteSubject(Q("Новости")));
    form.SendText(Q("Новости"), UserName, 0, {Q("Привет")});
    QString subject, sender;
    double time = 0;
    int flags = 0;
    // The site's queue hands back the message the user sent himself, once.
    EXPECT_EQ(form.ReceiveText(subject, sender, time, flags, &list, true), 1);
    EXPECT_EQ(subject, Q("Новости"));
    EXPECT_EQ(sender.toLower(), UserName.toLower());
    EXPECT_EQ(list, QStringList{Q("Привет")});
    EXPECT_EQ(form.ReceiveText(subject, sender, time, flags, &list, true), 0);
    // The role's catalog: listed, available (the store answers 3: nobody edits it), and read
    // with its key.
    form.GetContentsList(&list, ctDefault, false);
    EXPECT_TRUE(list.contains(Q("Shop.svr"), Qt::CaseInsensitive)) << list.join(u',').toStdString();
    EXPECT_TRUE(form.IsSVRAvailable(Q("Shop.svr"), ctDefault));
    EXPECT_TRUE(form.IsSVRDesignAvailable(Q("Shop.svr"), ctDefault));
    QBuffer catalog;
    catalog.open(QIODevice::ReadWrite);
    EXPECT_NE(form.GetContents(Q("Shop.svr"), &catalog, ctDefault, false), TGUID{});
    EXPECT_GT(catalog.size(), 0);
    EXPECT_EQ(form.GetContents(Q("Shop.svr"), nullptr, ctDefault, false), TGUID{});
    EXPECT_FALSE(form.IsFileExists(fdReports, Q("a.frf")));
    EXPECT_TRUE(form.GetURLStream(Q("https://example.org/"), nullptr));
    int version = 0, age = 0, sum = 0;
    EXPECT_FALSE(form.CheckFileInfo(fdReports, Q("a.frf"), version, age, sum, {}));

    // A password change goes as the login service reads it; none read, nothing sent.
    EXPECT_FALSE(form.ChangePassword());
    login->SetPasswordChange(UserPassword, Q("продавец-2"));
    EXPECT_TRUE(form.ChangePassword());
}

// The keep-alive runs every minute unless a quarter of the server's disconnect time-out is
// shorter, as each login finds it; a handler's period is taken only within that quarter. The
// period is never set back to a minute, so the longer time-out comes first here.
TEST_F(BrokerSession, TheKeepAlivePeriodFollowsTheServersTimeout) {
    const struct {
        int minutes;
        int handlerPeriod;
        int period;
    } cases[] = {{10, 10000, 60000}, {2, 0, 30000}, {2, 20000, 20000}, {2, 40000, 30000}};
    int started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        if (c.minutes != started) {
            if (site) site->Stop();
            Start(c.minutes);
            started = c.minutes;
        }
        Connect();
        InitializeAbnormalDisconnectEvent(nullptr, c.handlerPeriod);
        EXPECT_EQ(session.KeepAlivePeriod(), c.period);
        EXPECT_TRUE(session.KeepAliveActive());
        // A tick of a healthy session changes nothing.
        session.KeepAliveTick();
        EXPECT_TRUE(IsGlobalAppServerConnected());
        DoDisconnect();
        EXPECT_FALSE(session.KeepAliveActive());
    }
}

// A server that dies under the session: the next tick closes the transport and calls the
// abnormal-disconnect handler once; nothing else of a disconnect happens. The modules stay
// listed, and the login to the restarted server creates them again.
TEST_F(BrokerSession, ALostServerIsReportedOnceAndTheNextLoginRestoresItsModules) {
    Start(10);
    Connect();
    TCountingHooker hooker;
    AddConnectionHookerInterface(&hooker);
    int lost = 0;
    InitializeAbnormalDisconnectEvent([&lost](TObject*) { ++lost; }, 0);
    TQzConnectionBroker form;
    form.SetBusinessModule(Q("SHOP"));
    ASSERT_TRUE(ProviderNames().contains(Q("pvdGoods")));

    ASSERT_EQ(site->Stop(SIGKILL), -1);
    session.KeepAliveTick();
    session.KeepAliveTick();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(IsGlobalAppServerConnected());
    EXPECT_FALSE(session.KeepAliveActive());
    EXPECT_EQ(hooker.disconnects, 0);
    ASSERT_EQ(SessionLists().modules.size(), 1u);
    EXPECT_EQ(SessionLists().modules.front().first, Q("SHOP"));

    ASSERT_TRUE(site->Start()) << site->Ended().err.toStdString();
    ASSERT_FALSE(DoConnect(false, QString(), QString()).IsEmptyOrNull());
    EXPECT_EQ(hooker.connects, 1);
    EXPECT_TRUE(ProviderNames().contains(Q("pvdGoods")));
    EXPECT_EQ(GetActiveProfileString(), Q("Продавцы (Демо-магазин)"));
    EXPECT_EQ(lost, 1);
    RemoveConnectionHookerInterface(&hooker);
}

// A session the administrator ends is lost with the server's words: over the socket the broker
// hears it unasked, between its calls; over HTTPS at its next call (the keep-alive's here).
TEST_F(BrokerSession, ASessionTheAdministratorEndsIsLostWithTheServersWords) {
    Start(10, QString(), true);
    for (const bool https : {false, true}) {
        if (https) DescribeHttps();
        Connect();
        int lost = 0;
        InitializeAbnormalDisconnectEvent([&lost](TObject*) { ++lost; }, 0);
        EXPECT_FALSE(session.SessionEndedByServer());
        EndSessionsOf(UserName);
        ASSERT_FALSE(HasFatalFailure());
        if (!https) {
            QElapsedTimer clock;
            clock.start();
            while (!session.SessionEndedByServer() && clock.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_TRUE(session.SessionEndedByServer());
            EXPECT_TRUE(IsGlobalAppServerConnected()) << "still up until the broker is ticked";
        }
        session.KeepAliveTick();
        EXPECT_EQ(lost, 1) << https;
        EXPECT_TRUE(session.LostByServer()) << https;
        EXPECT_EQ(session.LostReason(), Q("Сеанс завершен администратором")) << https;
        EXPECT_FALSE(IsGlobalAppServerConnected()) << https;
        session.KeepAliveTick();
        EXPECT_EQ(lost, 1) << https;
        DoDisconnect();
        EXPECT_TRUE(session.LostReason().isEmpty());
    }
}

// The server offers the updates of its machine; this client lacks those it has not installed in
// the version offered, with their file in its Bin folder. Server and client share one machine
// hive here.
TEST_F(BrokerSession, TheUpdatesTheServerOffersAreCheckedAgainstThisMachine) {
    QTemporaryDir hives;
    const QString hive = hives.filePath(Q("machine.hive"));
    const QByteArray savedHive = qgetenv("VORNA_MACHINE_HIVE");
    qputenv("VORNA_MACHINE_HIVE", hive.toUtf8());
    const QString installed = Q("{6C1D3A20-0B7E-4F55-8A9B-2D4E6F8A0B01}");
    const QString older = Q("{6C1D3A20-0B7E-4F55-8A9B-2D4E6F8A0B02}");
    const QString withoutFile = Q("{6C1D3A20-0B7E-4F55-8A9B-2D4E6F8A0B03}");
    const QString fileName = QUuid::createUuid().toString(QUuid::WithoutBraces) + Q(".upd");
    const RegKey machine(HKEY_LOCAL_MACHINE);
    const QString updates = TDeskClientSettings::GetRegistryBase(4).mid(1) + u'\\';
    const QString applications = TDeskClientSettings::GetRegistryBase(3).mid(1) + u'\\';
    for (const QString& key : {installed, older, withoutFile}) {
        const RegKey offered = machine.Create(updates + key);
        offered.SetValue(Q("Version"), RegValue::Integer(3));
        offered.SetValue(Q("FileName"), RegValue::String(key == withoutFile ? Q("gone.upd") : fileName));
    }
    // The installed applications decide before the updates: this one is older than offered.
    machine.Create(applications + older).SetValue(Q("Version"), RegValue::Integer(2));
    machine.Create(applications + older).SetValue(Q("FileName"), RegValue::String(fileName));
    QDir().mkpath(DeskClientSettings().GetBinPath());
    QFile file(DeskClientSettings().GetBinPath() + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    Start(10, hive);
    QStringList missing{Q("before")};
    EXPECT_FALSE(CheckAppServerUpdates(&missing));
    Connect();
    EXPECT_TRUE(CheckAppServerUpdates(&missing));
    EXPECT_EQ(missing, (QStringList{Q("before"), older, withoutFile}));
    EXPECT_TRUE(CheckAppServerUpdates(nullptr));

    file.remove();
    qputenv("VORNA_MACHINE_HIVE", savedHive);
}

// With both protections on, a file reaches the server and comes back as it was.
TEST_F(BrokerSession, AFileTravelsProtectedAndCompressed) {
    Start(10);
    Describe({Q("CipherFiles=1"), Q("CompressionFiles=2")});
    Connect();
    EXPECT_EQ(session.GetCipherFiles(), 1);
    EXPECT_EQ(session.GetCompressionFiles(), 2);
    QByteArray content;
    for (int i = 0; i < 2000; ++i)
        content += Q("строка %1 отчёта\n").arg(i).toUtf8();
    QBuffer out(&content);
    out.open(QIODevice::ReadOnly);
    EXPECT_TRUE(session.PutStream(fdPublic, Q("round.frf"), &out));
    EXPECT_EQ(site->Read(Q("Public/round.frf")), content);
    QBuffer back;
    back.open(QIODevice::ReadWrite);
    int age = 0;
    ASSERT_TRUE(session.GetStream(fdPublic, Q("round.frf"), &back, age));
    EXPECT_EQ(back.data(), content);
    EXPECT_GT(age, 0);
    // A URL that no module serves names a public file.
    QBuffer viaUrl;
    viaUrl.open(QIODevice::ReadWrite);
    EXPECT_TRUE(session.GetURLStream(Q("round.frf?page=1"), &viaUrl));
    EXPECT_EQ(viaUrl.data(), content);
    // Only the administrator writes the reports folder.
    ExpectRefused("PutFile", [&] { session.PutStream(fdReports, Q("round.frf"), &out); });

    // The public file calls and the client's own files of a folder kind, under a name of this
    // run (the client's folders are shared by the tests).
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + Q(".txt");
    QTemporaryDir local;
    const QString mine = local.filePath(Q("mine.txt"));
    QFile file(mine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    EXPECT_TRUE(session.SavePublicFile(mine, name));
    EXPECT_EQ(site->Read(Q("Public/") + name), content);
    EXPECT_TRUE(session.LoadPublicFile(name, local.filePath(Q("back.txt"))));
    QFile loaded(local.filePath(Q("back.txt")));
    ASSERT_TRUE(loaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(loaded.readAll(), content);
    EXPECT_TRUE(session.IsFileExists(fdPublic, name));
    QStringList names;
    EXPECT_TRUE(session.GetFileList(fdPublic, Q("*.frf"), &names));
    EXPECT_EQ(names, QStringList{Q("round.frf")});

    const QString clientPath = DeskClientSettings().GetPaths(fdPublic) + name;
    QDir().mkpath(DeskClientSettings().GetPaths(fdPublic));
    ASSERT_TRUE(session.GetFile(fdPublic, name, true));
    QFile fetched(clientPath);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), content);
    fetched.close();
    EXPECT_TRUE(session.PutFile(fdPublic, name));
    fetched.remove();
}

} // namespace
