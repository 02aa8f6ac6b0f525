// Logins against the real ServerHost on the demo site, over TLS on a loopback port: the
// administrator and the seller, a wrong password, a second login on one session, profiles inside
// and outside the seller's own, keep-alive, security objects edited by the administrator and
// refused to others, nothing served after a logout or a failed login, the control object with
// and without the administrator, and one name under a password-guessing attack while another
// user logs in.

#include "support/DemoClient.h"
#include "support/DemoSiteTest.h"

#include "QzQuarvoServer2.h"
#include "QzServiceControl2.h"
#include "RDMSharedObject.h"

#include <dataset/ClientDataSet.h>
#include <rpc/Dispatch.h>
#include <rpc/SocketChannel.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SvrTreeInfo.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Each test gets its own running server and talks to it as real clients do: dial a line, create a
// server object on it, log in, then call methods by name through DispatchCall. The helpers wrap
// the calls that need by-reference arguments or a decoded data packet. Login reports a refusal as
// a nonzero code with the text in LastError, while the other refused calls raise, and FailureOf
// turns that into a text to compare. The steps of a test build on one another, since accounts,
// logins and lock-outs made by one session are seen by the next, so reordering them changes what
// later checks mean.
class LoginProgram : public DemoSiteTest {
protected:
    // The base fixture has to set up the site before a server can be started on it. No socket
    // settings are added here, so these tests run with the site's own transport settings.
    void SetUp() override {
        DemoSiteTest::SetUp();
        port = site.StartOnFreePort();
    }
    // The fifth argument is by reference and its returned value is dropped. A refused profile
    // comes out as an exception, so a plain call doubles as a check that the choice was accepted.
    static void SelectProfile(SessionClient& client, const QString& role, const QString& enterprise) {
        std::vector<TDispArg> args{
            TDispArg(Variant(role)), TDispArg(Variant(enterprise)), TDispArg(Variant(QStringLiteral("Роль"))),
            TDispArg(Variant(QStringLiteral("Предприятие"))), TDispArg::ByRef(Variant())};
        DispatchCall(client.Server(), QStringLiteral("SelectProfile"), args);
    }
    // Asks for all records (-1) from the start, with metadata because the receiving dataset has no
    // fields of its own. The result is counted from the unpacked data, not from the count the
    // server returns. A refusal by the server passes through to the caller.
    static int Rows(SessionClient& client, const QString& provider) {
        int count = 0;
        Variant params, owner;
        TClientDataSet rows;
        rows.SetData(client.Unprotect(
            client.App().AS_GetRecords(provider, -1, count, grMetaData | grReset, QString(), params, owner)));
        return rows.RecordCount();
    }
    // params goes both ways: it is sent as the fourth argument and then replaced by what the
    // server returned. A caller must therefore clear it before describing a different object. When
    // the call raises, params keeps what was sent.
    static bool Edit(SessionClient& client, int type, const QString& id, const QString& name,
                     TParams& params) {
        std::vector<TDispArg> args{TDispArg(Variant(type)), TDispArg(Variant(id)), TDispArg(Variant(name)),
                                   TDispArg::ByRef(PackCallParams(params))};
        const bool done = DispatchCall(client.Server(), QStringLiteral("EditSecurityObject"), args).ToBool();
        // Emptied first, so that afterwards params holds the server's reply and not the values
        // sent.
        params.Clear();
        UnpackCallParams(args[3].value, params);
        return done;
    }
};

// Three sessions on separate lines run through one long story, in which the accounts made early on
// are needed by the profile and login checks further down.
TEST_F(LoginProgram, SessionsOfTheAdministratorAndTheSeller) {
    auto adminLine = Dial();
    auto sellerLine = Dial();
    SessionClient admin(adminLine->CreateObject(QzQuarvoServer2ProgID));
    SessionClient seller(sellerLine->CreateObject(QzQuarvoServer2ProgID));

    // The server object exists before anyone logs in, and already answers, but only to say that it
    // is not logged in.
    EXPECT_FALSE(seller.LoggedCheck());
    EXPECT_EQ(seller.LastError(), QStringLiteral("Logged fail"));
    // A wrong password leaves the session usable: the same object logs in properly a few lines
    // below.
    EXPECT_EQ(seller.Login(QStringLiteral("ivanova"), QStringLiteral("не тот")),
              int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(seller.LastError(), _SLoginPass);
    ASSERT_EQ(admin.Login(QStringLiteral("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    EXPECT_TRUE(admin.ServerInfo().ParamByName(QStringLiteral("IsAdmin"))->Value().ToBool());
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    EXPECT_FALSE(seller.ServerInfo().ParamByName(QStringLiteral("IsAdmin"))->Value().ToBool());
    EXPECT_TRUE(seller.LoggedCheck());

    // The administrator makes an enterprise with a role and a user; the seller may do none of it.
    TParams params;
    const QString enterpriseID = QStringLiteral("{5E5E5E5E-0000-4000-8000-000000000001}");
    const QString roleID = QStringLiteral("{5E5E5E5E-0000-4000-8000-000000000002}");
    const QString userID = QStringLiteral("{5E5E5E5E-0000-4000-8000-000000000003}");
    // The order matters: the role is given the enterprise's ID and the user is given the role's
    // ID, so each must exist before the next is made.
    ASSERT_TRUE(Edit(admin, int(TSecurityType::stEnterprise), enterpriseID, QStringLiteral("Склад"), params));
    params.CreateParam(TFieldType::ftString, QStringLiteral("EnterpriseID"), TParamType::ptInput)
        ->SetAsString(enterpriseID);
    ASSERT_TRUE(Edit(admin, int(TSecurityType::stRole), roleID, QStringLiteral("Кладовщики"), params));
    params.Clear();
    params.CreateParam(TFieldType::ftString, QStringLiteral("Password"), TParamType::ptInput)
        ->SetAsString(QStringLiteral("склад-1"));
    // Read back further down as the text "4" from petrov's own session.
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("Weight"), TParamType::ptInput)->SetAsInteger(4);
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("DayFlags"), TParamType::ptInput)
        ->SetAsInteger(0x80);
    params.CreateParam(TFieldType::ftString, QStringLiteral("RoleID"), TParamType::ptInput)
        ->SetAsString(roleID);
    ASSERT_TRUE(Edit(admin, int(TSecurityType::stUser), userID, QStringLiteral("petrov"), params))
        << admin.LastError().toStdString();
    // The reply carries the parameter but not the password that was just set.
    EXPECT_TRUE(params.ParamByName(QStringLiteral("Password"))->IsNull());
    params.Clear();
    // The user exists by now, so the refusal is about who asks, not about a missing object.
    EXPECT_EQ(FailureOf([&] {
                  Edit(seller, int(TSecurityType::stUser), userID, QStringLiteral("petrov"), params);
              }),
              SAdminOnly);
    EXPECT_EQ(FailureOf([&] {
                  DispatchCall(seller.Server(), QStringLiteral("DeleteSecurityObject"),
                               {TDispArg(Variant(int(TSecurityType::stUser))), TDispArg(Variant(userID))});
              }),
              SAdminOnly);
    // For the seller the two columns are absent altogether, not merely empty. Finding petrov also
    // shows that her refused deletion removed nothing.
    TClientDataSet names;
    names.SetData(DispatchCall(seller.Server(), QStringLiteral("GetSecurityData"),
                               {TDispArg(Variant(int(TSecurityType::stUser))), TDispArg(Variant(0))}));
    EXPECT_EQ(names.FindField(QStringLiteral("Password")), nullptr);
    EXPECT_EQ(names.FindField(QStringLiteral("Weight")), nullptr);
    EXPECT_TRUE(names.Locate(QStringLiteral("Name"), Variant(QStringLiteral("petrov"))));
    TClientDataSet users;
    users.SetData(DispatchCall(admin.Server(), QStringLiteral("GetSecurityData"),
                               {TDispArg(Variant(int(TSecurityType::stUser))), TDispArg(Variant(0))}));
    // The administrator does get a Password column, but it is null in every row.
    for (users.First(); !users.Eof(); users.Next())
        EXPECT_TRUE(users.FieldByName(QStringLiteral("Password"))->IsNull());

    // Profiles: the seller's own, not the new one, which the new user may choose.
    SelectProfile(seller, DemoRoleID, DemoEnterpriseID);
    EXPECT_EQ(FailureOf([&] { SelectProfile(seller, roleID, enterpriseID); }),
              QStringLiteral("Выбранная роль недоступна пользователю"));
    auto petrovLine = Dial();
    SessionClient petrov(petrovLine->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(petrov.Login(QStringLiteral("petrov"), QStringLiteral("склад-1")), 0)
        << petrov.LastError().toStdString();
    // The same pair that was just refused to the seller is accepted here, because petrov was
    // created with this role.
    SelectProfile(petrov, roleID, enterpriseID);
    SelectProfile(admin, roleID, enterpriseID); // the administrator's profile is the whole tree
    EXPECT_EQ(petrov.Info("Weight"), QStringLiteral("4"));

    // A module opened by the seller serves nothing after a logout, nor after a failed login.
    DispatchCall(seller.Server(), QStringLiteral("CreateBusinessModule"),
                 {TDispArg(Variant(QStringLiteral("SHOP"))), TDispArg(Variant())});
    // Seven rows before the logout prove that the provider works, so the failure after it can only
    // come from the lost login.
    EXPECT_EQ(Rows(seller, QStringLiteral("pvdGoods")), 7);
    DispatchCall(seller.Server(), QStringLiteral("Logout"));
    EXPECT_EQ(FailureOf([&] { Rows(seller, QStringLiteral("pvdGoods")); }), QStringLiteral("Logged fail"));
    // Logging in again on the same object starts over: the profile is chosen and the module opened
    // anew before the rows are read.
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0);
    SelectProfile(seller, DemoRoleID, DemoEnterpriseID);
    DispatchCall(seller.Server(), QStringLiteral("CreateBusinessModule"),
                 {TDispArg(Variant(QStringLiteral("SHOP"))), TDispArg(Variant())});
    EXPECT_EQ(Rows(seller, QStringLiteral("pvdGoods")), 7);
    // The session was logged in when this attempt failed. The attempt ends the earlier identity
    // instead of leaving it in force, as the next read shows.
    EXPECT_EQ(seller.Login(QStringLiteral("ivanova"), QStringLiteral("не тот")),
              int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(FailureOf([&] { Rows(seller, QStringLiteral("pvdGoods")); }), QStringLiteral("Logged fail"));
    int errors = 0;
    Variant owner;
    // Writing is refused with the same text as reading. The changes sent are null, so the login is
    // what is being judged here.
    EXPECT_EQ(FailureOf([&] {
                  seller.App().AS_ApplyUpdates(QStringLiteral("pvdGoods"), Variant::Null(), -1, errors,
                                               owner);
              }),
              QStringLiteral("Logged fail"));

    // A second login on one session logs the first identity out.
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0);
    // petrov's session becomes a second one of ivanova. The seller had to log in again just above,
    // because her failed attempt had left her logged out.
    ASSERT_EQ(petrov.Login(QStringLiteral("ivanova"), SellerPassword), 0);
    std::vector<TDispArg> online{TDispArg::ByRef(Variant())};
    DispatchCall(admin.Server(), QStringLiteral("GetOnlineUsers"), online);
    QStringList onlineNames;
    for (const Variant& v : online[0].value.ToVector())
        onlineNames << v.ToString();
    // Sorted so that the comparison does not depend on the order in which the server lists
    // sessions.
    onlineNames.sort();
    // A name appears once per session: ivanova twice, for the seller's line and petrov's, and
    // petrov no longer at all.
    EXPECT_EQ(onlineNames,
              (QStringList{QStringLiteral("admin"), QStringLiteral("ivanova"), QStringLiteral("ivanova")}));
}

// The control object shares the seller's line but has a login of its own, so her being logged in
// gives it no rights.
TEST_F(LoginProgram, TheControlObjectWithAndWithoutTheAdministrator) {
    auto line = Dial();
    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
    auto control = line->CreateObject(QzServiceControl2ProgID);
    // Gives an empty string when the login succeeds, otherwise the text of the refusal.
    const auto login = [&](const QString& user, const QString& password) {
        return FailureOf([&] {
            DispatchCall(*control, QStringLiteral("Login"),
                         {TDispArg(Variant(user)), TDispArg(Variant(password))});
        });
    };
    const auto serverInfo = [&] { return DispatchCall(*control, QStringLiteral("GetServerInfo")); };
    EXPECT_EQ(FailureOf([&] { serverInfo(); }), SAdminOnly);
    // The password is right, so this refusal rests on the user's rank alone.
    EXPECT_EQ(login(QStringLiteral("ivanova"), SellerPassword),
              QStringLiteral("Пользователь ivanova не является Администратором"));
    // Without an administrator this call raises nothing, yet has no effect on the seller.
    DispatchCall(*control, QStringLiteral("DisconnectUser"), {TDispArg(Variant(1))});
    EXPECT_TRUE(seller.LoggedCheck());

    ASSERT_EQ(login(QStringLiteral("admin"), AdminPassword), QString());
    const Variant info = serverInfo();
    ASSERT_TRUE(info.IsByteArray());
    QByteArray bytes = info.Bytes();
    // QBuffer reads from the array it is given a pointer to, so bytes must outlive the stream.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TSvrTreeInfo tree;
    tree.LoadFromStream(stream);
    auto* session = dynamic_cast<TSvrTreeInfoNode*>(tree.GetFirst());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetText(), QStringLiteral("ivanova"));
    // The seller is the only entry: the administrator's login on the control object is not listed
    // as a session.
    EXPECT_EQ(session->GetNextSibling(), nullptr);
    const int rdmid = session->Params()->ParamByName(QStringLiteral("RDMID"))->AsInteger();
    // An ID that belongs to no listed session, say 1003 when hers is 3, is accepted quietly and
    // disconnects nobody.
    DispatchCall(*control, QStringLiteral("DisconnectUser"), {TDispArg(Variant(rdmid + 1000))});
    EXPECT_TRUE(seller.LoggedCheck());
    DispatchCall(*control, QStringLiteral("DisconnectUser"), {TDispArg(Variant(rdmid))});
    EXPECT_FALSE(seller.LoggedCheck());
    DispatchCall(*control, QStringLiteral("SystemRefresh"));
    DispatchCall(*control, QStringLiteral("Logout"));
    // The rights end with the logout, and the control object is back to its first answer.
    EXPECT_EQ(FailureOf([&] { serverInfo(); }), SAdminOnly);
}

// Sixteen clients guess the seller's password at once; the administrator still logs in, the
// seller's name is locked out and stays so for the right password, until the administrator
// lifts the lock-outs.
TEST_F(LoginProgram, AGuessedNameIsLockedOutWhileOthersLogIn) {
    constexpr int Attackers = 16;
    // Atomic because all the guessing threads count into it.
    std::atomic<int> refusedLocked{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < Attackers; ++i)
        attackers.emplace_back([&, i] {
            auto line = Dial();
            SessionClient guesser(line->CreateObject(QzQuarvoServer2ProgID));
            // Sixteen threads with six tries each make 96 wrong logins under one name. Only
            // refusals that give the lock-out as their reason are counted, not those for a plain
            // wrong password.
            for (int n = 0; n < 6; ++n)
                if (guesser.Login(QStringLiteral("ivanova"), QStringLiteral("guess-%1-%2").arg(i).arg(n)) !=
                        0 &&
                    guesser.LastError() == SLoginLocked)
                    ++refusedLocked;
        });

    auto line = Dial();
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    QElapsedTimer took;
    took.start();
    const int result = admin.Login(QStringLiteral("admin"), AdminPassword);
    // The time goes into the test report and is not checked, so a slow machine does not fail the
    // test.
    RecordProperty("AdminLoginDuringAttackMs", int(took.elapsed()));
    EXPECT_EQ(result, 0) << admin.LastError().toStdString();
    // The threads use this function's locals by reference, and the count is final only once all
    // have ended.
    for (auto& t : attackers)
        t.join();
    EXPECT_GT(refusedLocked.load(), 0);

    SessionClient seller(line->CreateObject(QzQuarvoServer2ProgID));
    // The code is the same as for a wrong password; only the text tells a lock-out apart.
    EXPECT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(seller.LastError(), SLoginLocked);
    EXPECT_TRUE(QString::fromUtf8(site.Read(QStringLiteral("Log/ServerHost.log")))
                    .contains(QStringLiteral("\"ivanova\" заблокирован")));

    // The administrator's session is closed first, so the lock-outs are lifted under the control
    // object's own login.
    DispatchCall(admin.Server(), QStringLiteral("Logout"));
    auto control = line->CreateObject(QzServiceControl2ProgID);
    DispatchCall(*control, QStringLiteral("Login"),
                 {TDispArg(Variant(QStringLiteral("admin"))), TDispArg(Variant(AdminPassword))});
    // This lifts the lock-out: the same session and password that were refused above are accepted
    // right after it.
    DispatchCall(*control, QStringLiteral("SystemRefresh"));
    EXPECT_EQ(seller.Login(QStringLiteral("ivanova"), SellerPassword), 0) << seller.LastError().toStdString();
}

} // namespace
