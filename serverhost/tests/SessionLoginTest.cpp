// The session's login, users and security methods through the in-process channel: nothing a
// session opened serves it after logout or a failed login, what each user may see of the
// security store, passwords that never come back, password change and profile checks of other
// names, and the control object.

#include "QzQuarvoServer2.h"
#include "QzServiceControl2.h"
#include "RDMSharedObject.h"
#include "ServerLog.h"

#include "support/SessionClient.h"

#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <rpc/InProcessChannel.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SecurityDefs.h>
#include <srvcore/SvrTreeInfo.h>

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Runs the session and control objects through late-bound calls over an in-process connection and
// checks what each login may do. Start brings up the site with the given settings and must come
// before AddUser, which writes straight into the shared security store. Connect then gives a
// connection on which a test creates its session or control objects. These objects keep separate
// logins but share the store, the list of online users and the lock-outs, so an action in one can
// show in another. Log lines are collected for the whole test and searched afterwards.
class SessionLogin : public SessionSite {
protected:
    void SetUp() override {
        SessionSite::SetUp();
        UpdateServiceControlRegistry(registry, true);
        SetServerLogHandler([this](const QString& line) { log << line; });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is taken out before the base class tears down
        // the site. Left in place, a later log line would write into a destroyed list.
        SetServerLogHandler({});
        SessionSite::TearDown();
    }
    std::shared_ptr<TRpcConnection> Connect() {
        TRpcConnectionOptions server;
        // Only the address of the registry goes into the options, so the registry has to outlive
        // the connection. SetUp has already added the control object's class to it.
        server.classes = &registry;
        return ConnectInProcess(server);
    }
    // Needs no session or administrator login. The id of the new user comes back through the last
    // argument, and the fixed third text is the hint that SecurityDataByRight reads back.
    TGUID AddUser(const char* name, const char* password, int weight = 3) {
        TGUID id;
        EXPECT_TRUE(
            shared->Security()->EditUser(Q(name), Q(password), Q("подсказка"), weight, 0, 0, 0, 0, 0x80, id));
        return id;
    }
    // A value that is not an array gives an empty list, so an empty answer fails a comparison of
    // names instead of raising an error.
    static QStringList Strings(const Variant& value) {
        QStringList list;
        if (value.IsArray())
            for (const Variant& v : value.ToVector())
                list << v.ToString();
        return list;
    }

    // Holds each line logged between SetUp and TearDown, in order; the password tests search it.
    QStringList log;
};

// After a logout, and after a failed login (which logs the old identity out first), a module
// opened before serves nothing: every provider call is refused and the hint members answer
// nothing; a new login starts with no modules.
TEST_F(SessionLogin, ModulesOfAnEndedLoginServeNothing) {
    Start();
    AddUser("kassir", "kassa-1");
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    // Creates the module and reads two records through it. This proves that the provider did
    // serve, so the refusals that follow come from the ended login and not from a module that
    // never worked.
    const auto open = [&] {
        DispatchCall(client.Server(), Q("CreateBusinessModule"),
                     {TDispArg(Variant(Q("ORDERS"))), TDispArg(Variant())});
        int recs = 0;
        Variant params, owner;
        TClientDataSet items;
        items.SetData(client.Unprotect(client.App().AS_GetRecords(
            Q("pvdItems"), -1, recs, grMetaData | grReset, QString(), params, owner)));
        EXPECT_EQ(items.RecordCount(), 2);
    };
    // The ended login shows in two ways. The four provider calls raise an error with a fixed text,
    // while the data request and the hint members return normally with nothing in them and leave
    // the reason in LastError.
    const auto refused = [&](const char* when) {
        int recs = 0, errors = 0;
        Variant params, owner;
        EXPECT_EQ(FailureOf([&] {
                      client.App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData, QString(), params,
                                                 owner);
                  }),
                  Q("Logged fail"))
            << when;
        EXPECT_EQ(FailureOf([&] {
                      client.App().AS_ApplyUpdates(Q("pvdItems"), Variant::Null(), -1, errors, owner);
                  }),
                  Q("Logged fail"))
            << when;
        EXPECT_EQ(FailureOf([&] { client.App().AS_GetProviderNames(); }), Q("Logged fail")) << when;
        EXPECT_EQ(FailureOf([&] { client.App().AS_Execute(Q("pvdItems"), QString(), params, owner); }),
                  Q("Logged fail"))
            << when;
        EXPECT_TRUE(client.App().AS_DataRequest(Q("pvdEcho"), Variant::FromBytes("ping")).IsEmptyOrNull())
            << when;
        // Both hint calls share these by-reference arguments, and the answer is read from the
        // first of them.
        std::vector<TDispArg> hints{TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant())};
        DispatchCall(client.Server(), Q("GetProviderHints"), hints);
        EXPECT_TRUE(hints[0].value.IsEmptyOrNull()) << when;
        DispatchCall(client.Server(), Q("GetProcHints"), hints);
        EXPECT_TRUE(hints[0].value.IsEmptyOrNull()) << when;
        EXPECT_EQ(client.LastError(), Q("Logged fail")) << when;
    };

    ASSERT_EQ(client.Login(Q("admin"), AdminPassword), 0);
    open();
    DispatchCall(client.Server(), Q("Logout"));
    refused("after logout");

    ASSERT_EQ(client.Login(Q("admin"), AdminPassword), 0);
    // The same session object logs in again, yet its earlier module is gone and must be created
    // anew. No names may arrive as an empty value or as an empty array, and ToVector is reached
    // only in the second case.
    EXPECT_TRUE(client.App().AS_GetProviderNames().IsEmptyOrNull() ||
                client.App().AS_GetProviderNames().ToVector().empty());
    open();
    // No logout comes before this attempt. The administrator is still logged in with an open
    // module, and the wrong password alone is enough to end that login, so a client must log in
    // and open its modules again after a failed try.
    EXPECT_EQ(client.Login(Q("admin"), Q("wrong")), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(client.LastError(), _SLoginPass);
    refused("after a failed login");

    // Another user's login does not find the administrator's module either.
    ASSERT_EQ(client.Login(Q("kassir"), Q("kassa-1")), 0);
    EXPECT_TRUE(client.App().AS_GetProviderNames().IsEmptyOrNull() ||
                client.App().AS_GetProviderNames().ToVector().empty());
}

// The administrator gets the store's tables, without passwords; other users the names and hints
// of enterprises, roles and users and nothing else; a session without a login nothing at all.
TEST_F(SessionLogin, SecurityDataByRight) {
    Start();
    AddUser("kassir", "kassa-1");
    auto connection = Connect();
    // Both sessions live on one connection. The right to see data belongs to the session object,
    // so the administrator's login gives the other session nothing.
    SessionClient admin(connection->CreateObject(QzQuarvoServer2ProgID));
    SessionClient kassir(connection->CreateObject(QzQuarvoServer2ProgID));
    const auto data = [](SessionClient& c, int type, int subType) {
        return DispatchCall(c.Server(), Q("GetSecurityData"),
                            {TDispArg(Variant(type)), TDispArg(Variant(subType))});
    };
    // Asked before either login, the answer is empty and no error is raised.
    EXPECT_TRUE(data(kassir, 3, 0).IsEmptyOrNull());
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0);
    ASSERT_EQ(kassir.Login(Q("kassir"), Q("kassa-1")), 0);

    TClientDataSet users;
    users.SetData(data(admin, 3, 0));
    EXPECT_EQ(users.RecordCount(), 2);
    EXPECT_NE(users.FindField(Q("Weight")), nullptr);
    // The password column stays in the table, so a lookup by name still works, but it is null in
    // each row.
    for (users.First(); !users.Eof(); users.Next())
        EXPECT_TRUE(users.FieldByName(Q("Password"))->IsNull());
    EXPECT_FALSE(data(admin, 3, 1).IsEmptyOrNull()); // the user links

    TClientDataSet names;
    names.SetData(data(kassir, 3, 0));
    EXPECT_EQ(names.RecordCount(), 2);
    QStringList fields;
    for (int i = 0; i < names.FieldCount(); ++i)
        fields << names.Fields(i)->FieldName();
    // The list must match exactly. A further column that reaches ordinary users makes this fail,
    // so the comparison guards against new fields of the store leaking out.
    EXPECT_EQ(fields, (QStringList{Q("ID"), Q("Name"), Q("Hint")}));
    ASSERT_TRUE(names.Locate(Q("Name"), Variant(Q("kassir"))));
    EXPECT_EQ(names.FieldByName(Q("Hint"))->AsString(), Q("подсказка"));
    TClientDataSet enterprises;
    enterprises.SetData(data(kassir, 0, 0));
    EXPECT_EQ(enterprises.RecordCount(), 1);
    // The type and subtype pairs here are refused quietly: the session gets an empty value, not an
    // error. The first pair is the user links that the administrator received above.
    for (const auto& [type, subType] : {std::pair{3, 1}, {4, 0}, {5, 0}, {6, 0}, {2, 0}})
        EXPECT_TRUE(data(kassir, type, subType).IsEmptyOrNull()) << type << '/' << subType;
}

// A password set by the administrator goes into the store and nowhere else: not back in the
// answer, not into the log; it lifts a lock-out of the name.
TEST_F(SessionLogin, TheAdministratorSetsAPasswordThatNeverComesBack) {
    Start();
    const TGUID kassirID = AddUser("kassir", "kassa-1");
    auto connection = Connect();
    SessionClient admin(connection->CreateObject(QzQuarvoServer2ProgID));
    SessionClient kassir(connection->CreateObject(QzQuarvoServer2ProgID));
    // Five wrong passwords lock the name. The sixth attempt has the right one and is still refused
    // with the same result code, so only the text of LastError tells a lock-out from a wrong
    // password.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(kassir.Login(Q("kassir"), Q("guess")), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(kassir.Login(Q("kassir"), Q("kassa-1")), int(TxLoginResult::lrAccessDenied));
    EXPECT_TRUE(kassir.LastError().startsWith(Q("Доступ к серверу приложений временно запрещен")));

    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0);
    TParams params;
    params.CreateParam(TFieldType::ftString, Q("Password"), TParamType::ptInput)
        ->SetAsString(Q("новый-пароль-7"));
    params.CreateParam(TFieldType::ftInteger, Q("Weight"), TParamType::ptInput)->SetAsInteger(9);
    params.CreateParam(TFieldType::ftInteger, Q("DayFlags"), TParamType::ptInput)->SetAsInteger(0x80);
    // The packed parameters travel by reference: the server reads the new values from the fourth
    // argument and leaves its answer in the same place, where edit[3] is read below.
    std::vector<TDispArg> edit{TDispArg(Variant(3)), TDispArg(Variant(GUIDToString(kassirID))),
                               TDispArg(Variant(Q("kassir"))), TDispArg::ByRef(PackCallParams(params))};
    ASSERT_TRUE(DispatchCall(admin.Server(), Q("EditSecurityObject"), edit).ToBool())
        << admin.LastError().toStdString();
    TParams back;
    UnpackCallParams(edit[3].value, back);
    // Finding the weight proves that the parameters did come back, so the null password below
    // means that it was removed and not that the whole answer was empty.
    ASSERT_NE(back.FindParam(Q("Weight")), nullptr);
    EXPECT_TRUE(back.ParamByName(Q("Password"))->IsNull());
    // The call form: name, value, data type and parameter type, nothing more.
    EXPECT_EQ(edit[3].value.GetElement(0).ElementCount(), 4);

    // This login follows the five failures without any wait, so it succeeds only because saving
    // the password lifted the lock. The weight is now 9 instead of the 3 that AddUser gave.
    ASSERT_EQ(kassir.Login(Q("kassir"), Q("новый-пароль-7")), 0) << kassir.LastError().toStdString();
    EXPECT_EQ(kassir.Info("Weight"), Q("9"));
    // Both the new and the old password are searched for, since either could reach the log through
    // an edit or a login.
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains(Q("новый-пароль-7"))) << line.toStdString();
        EXPECT_FALSE(line.contains(Q("kassa-1"))) << line.toStdString();
    }
    EXPECT_TRUE(log.join(u'\n').contains(Q("\"kassir\" снята: Администратор admin")));
}

TEST_F(SessionLogin, UsersPasswordsAndProfilesOfOtherNames) {
    Start("AllowUserAlready=0");
    const TGUID kassirID = AddUser("kassir", "kassa-1");
    AddUser("buh", "buh-1");
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(client.Login(Q("kassir"), Q("kassa-1")), 0);

    // One by-reference argument serves the three calls in turn, each replacing the list of the one
    // before. The first two name stored users; the last names only those logged in, so buh is
    // missing from it.
    std::vector<TDispArg> list{TDispArg::ByRef(Variant())};
    DispatchCall(client.Server(), Q("GetUsers"), list);
    EXPECT_EQ(Strings(list[0].value), (QStringList{Q("admin"), Q("kassir"), Q("buh")}));
    DispatchCall(client.Server(), Q("GetUsersEx"), list);
    EXPECT_TRUE(Strings(list[0].value).contains(GUIDToString(kassirID) + Q("=kassir")));
    DispatchCall(client.Server(), Q("GetOnlineUsers"), list);
    EXPECT_EQ(Strings(list[0].value), QStringList{Q("kassir")});

    // No user name is passed: the change applies to the user logged in on this session, who must
    // give the old password.
    const auto change = [&](const char* oldPassword, const char* newPassword) {
        return DispatchCall(client.Server(), Q("ChangePassword"),
                            {TDispArg(Variant(Q(oldPassword))), TDispArg(Variant(Q(newPassword)))})
            .ToBool();
    };
    EXPECT_FALSE(change("не тот", "kassa-2"));
    EXPECT_EQ(client.LastError(), _SChangePass);
    // The old password still works here, so the refused attempt changed nothing. Success also
    // clears the error text that attempt left.
    EXPECT_TRUE(change("kassa-1", "kassa-2"));
    EXPECT_TRUE(client.LastError().isEmpty());

    // Checks a name and password other than the session's own. The profile comes back through the
    // third argument and is copied out whether or not the check passed.
    const auto checkUser = [&](const char* name, const char* password, Variant& profile) {
        std::vector<TDispArg> args{TDispArg(Variant(Q(name))), TDispArg(Variant(Q(password))),
                                   TDispArg::ByRef(Variant())};
        const bool ok = DispatchCall(client.Server(), Q("CheckUserProfiles"), args).ToBool();
        profile = args[2].value;
        return ok;
    };
    Variant profile;
    EXPECT_TRUE(checkUser("buh", "buh-1", profile));
    EXPECT_FALSE(checkUser("buh", "нет", profile));
    EXPECT_EQ(client.LastError(), _SLoginPass);
    // The password is the one just set and is correct, so the refusal can only come from the name
    // being online.
    EXPECT_FALSE(checkUser("kassir", "kassa-2", profile)); // online already, AllowUserAlready off
    EXPECT_EQ(client.LastError(), Q("Пользователь с таким именем уже зарегистрирован в системе"));
    // The same name and password passed CheckUserProfiles above, yet the confirmation is refused:
    // valid credentials alone do not make it succeed.
    EXPECT_FALSE(DispatchCall(client.Server(), Q("ConfirmAction"),
                              {TDispArg(Variant(Q("buh"))), TDispArg(Variant(Q("buh-1"))),
                               TDispArg(Variant(1)), TDispArg(Variant(2)),
                               TDispArg(Variant(GUIDToString(kassirID))), TDispArg::ByRef(Variant())})
                     .ToBool());

    DispatchCall(client.Server(), Q("Logout"));
    // The changed password holds beyond the session that changed it.
    ASSERT_EQ(client.Login(Q("kassir"), Q("kassa-2")), 0);
}

// A user stored without a password cannot log in with an empty one unless the site allows empty
// passwords; an unknown name is refused with the text of a wrong password.
class EmptyPasswords : public SessionLogin, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptyPasswords, AUserWithoutAPasswordAndAnUnknownName) {
    const bool allowed = GetParam();
    Start(allowed ? "AllowEmptyPasswords=1" : "");
    AddUser("gost", "");
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    // A non-empty password is refused under both settings. Allowing empty passwords lets an empty
    // one match a user stored without one; it does not open the account to any password.
    EXPECT_EQ(client.Login(Q("gost"), Q("x")), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(client.Login(Q("gost"), QString()), allowed ? 0 : int(TxLoginResult::lrAccessDenied))
        << client.LastError().toStdString();
    if (!allowed) EXPECT_EQ(client.LastError(), _SLoginPass);
    EXPECT_EQ(client.Login(Q("nikto"), Q("x")), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(client.LastError(), _SLoginPass);

    // The administrator who saves a user without a password is warned; with one, not.
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword), 0) << client.LastError().toStdString();
    for (const char* password : {"", "novy-1"}) {
        // For the empty string no password parameter is created at all, so the server must notice
        // that it is missing and not merely that it is blank.
        TParams params;
        if (*password)
            params.CreateParam(TFieldType::ftString, Q("Password"), TParamType::ptInput)->SetAsString(Q(password));
        // Each pass uses a name of its own, so the second one does not edit the user made by the
        // first.
        std::vector<TDispArg> args{TDispArg(Variant(int(TSecurityType::stUser))),
                                   TDispArg(Variant(GUIDToString(TGUID{}))),
                                   TDispArg(Variant(*password ? Q("novaya") : Q("novy"))),
                                   TDispArg::ByRef(PackCallParams(params))};
        ASSERT_TRUE(DispatchCall(client.Server(), Q("EditSecurityObject"), args).ToBool());
        TParams back;
        UnpackCallParams(args[3].value, back);
        // The warning does not make the call fail: EditSecurityObject still returns true. The text
        // arrives as an extra parameter in the answer and is repeated in LastError and in the log,
        // and the three must agree.
        const TParam* warning = back.FindParam(Q("Warning"));
        if (*password) {
            EXPECT_EQ(warning, nullptr);
            continue;
        }
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->AsString().contains(Q("сохранена без пароля"))) << warning->AsString().toStdString();
        EXPECT_EQ(client.LastError(), warning->AsString());
        EXPECT_TRUE(log.join(u'\n').contains(warning->AsString()));
    }
}

// Runs the test twice, with empty passwords refused and with them allowed.
INSTANTIATE_TEST_SUITE_P(ByDefaultAndAllowed, EmptyPasswords, ::testing::Bool());

// Wraps the control object for late-bound calls. Unlike SessionClient, whose login returns a
// result code, a refused login here raises an error, which Login turns into its text so that a
// test can compare it directly.
class ControlClient {
public:
    explicit ControlClient(std::shared_ptr<IDispatch> object) : m_object(std::move(object)) {}
    IDispatch& Object() { return *m_object; }
    // The login's error text, empty when it succeeded.
    QString Login(const QString& user, const QString& password) {
        try {
            // A non-zero result without an error would fail the test here, so the empty text
            // returned below does stand for success.
            EXPECT_EQ(
                DispatchCall(*m_object, Q("Login"), {TDispArg(Variant(user)), TDispArg(Variant(password))})
                    .ToInt(),
                0);
            return QString();
        } catch (const EOleException& e) {
            return e.Message();
        }
    }
    QString LastError() { return DispatchGet(*m_object, Q("LastError")).ToString(); }

private:
    std::shared_ptr<IDispatch> m_object;
};

TEST_F(SessionLogin, TheControlObjectNeedsTheAdministrator) {
    Start("AllowUserAlready=0");
    AddUser("kassir", "kassa-1");
    AddUser("buh", "buh-1");
    auto connection = Connect();
    ControlClient control(connection->CreateObject(QzServiceControl2ProgID));
    SessionClient kassir(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(kassir.Login(Q("kassir"), Q("kassa-1")), 0);

    // A lambda rather than a stored value, because the same request is repeated after each login
    // attempt and its outcome depends on who is logged in at that moment.
    const auto serverInfo = [&] { return DispatchCall(control.Object(), Q("GetServerInfo")); };
    EXPECT_EQ(FailureOf([&] { serverInfo(); }), SAdminOnly);
    // The password is right, so this refusal is about the user's rights. It has its own text,
    // different from that of a wrong password.
    EXPECT_EQ(control.Login(Q("buh"), Q("buh-1")), Q("Пользователь buh не является Администратором"));
    EXPECT_EQ(FailureOf([&] { serverInfo(); }), SAdminOnly);
    EXPECT_EQ(control.Login(Q("admin"), Q("wrong")), _SLoginPass);
    // Without the administrator this call raises nothing, unlike GetServerInfo, so its lack of
    // effect is checked on the user's session instead.
    DispatchCall(control.Object(), Q("DisconnectUser"), {TDispArg(Variant(1))});
    EXPECT_TRUE(kassir.LoggedCheck());

    ASSERT_EQ(control.Login(Q("admin"), AdminPassword), QString());
    const Variant info = serverInfo();
    ASSERT_TRUE(info.IsByteArray());
    QByteArray bytes = info.Bytes();
    // The buffer reads from the array through a pointer, so the array must stay alive and
    // unchanged until the tree is loaded.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TSvrTreeInfo tree;
    tree.LoadFromStream(stream);
    // The cast gives null for an empty tree or a node of another type, and the assertion stops the
    // test before the node is used.
    auto* node = dynamic_cast<TSvrTreeInfoNode*>(tree.GetFirst());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetText(), Q("kassir"));
    // This number from the tree is what DisconnectUser takes to pick a session.
    const int rdmid = node->Params()->ParamByName(Q("RDMID"))->AsInteger();

    // An id that belongs to no session is ignored without an error, and the user stays logged in.
    DispatchCall(control.Object(), Q("DisconnectUser"), {TDispArg(Variant(rdmid + 1000))});
    EXPECT_TRUE(kassir.LoggedCheck());
    // Unlocking names that nothing holds only has to return without raising an error.
    DispatchCall(control.Object(), Q("UnlockObject"), {TDispArg(Variant(Q("x"))), TDispArg(Variant(Q("y")))});
    DispatchCall(control.Object(), Q("DisconnectUser"), {TDispArg(Variant(rdmid))});
    EXPECT_FALSE(kassir.LoggedCheck());
    EXPECT_EQ(kassir.LastError(), Q("Сеанс завершен администратором"));
    // The ended session is not taken up again, not even with the password: a new one is.
    EXPECT_EQ(kassir.Login(Q("kassir"), Q("kassa-1")), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(kassir.LastError(), Q("Сеанс завершен администратором. Подключитесь к серверу заново"));
    EXPECT_FALSE(kassir.LoggedCheck());
    // The name must leave the online list together with the session. With AllowUserAlready off, a
    // leftover entry would also block the new session's login below.
    EXPECT_FALSE(shared->OnlineUserNames().contains(Q("kassir")));

    // Re-initialising the stores also lifts the lock-outs.
    SessionClient again(connection->CreateObject(QzQuarvoServer2ProgID));
    for (int i = 0; i < 5; ++i)
        again.Login(Q("kassir"), Q("guess"));
    // Confirms that the five wrong guesses did lock the name, so the check after the refresh shows
    // a real change.
    ASSERT_TRUE(shared->LoginThrottle().IsLocked(Q("kassir")));
    DispatchCall(control.Object(), Q("SystemRefresh"));
    EXPECT_FALSE(shared->LoginThrottle().IsLocked(Q("kassir")));
    EXPECT_EQ(again.Login(Q("kassir"), Q("kassa-1")), 0);

    // An administrator already online as a client cannot log in here too.
    SessionClient admin(connection->CreateObject(QzQuarvoServer2ProgID));
    // The control object is still logged in as the administrator, yet this login succeeds with
    // AllowUserAlready off, so a control login does not count as the name being online.
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0);
    EXPECT_EQ(control.Login(Q("admin"), AdminPassword),
              Q("Пользователь с таким именем уже зарегистрирован в системе"));
    // The control object had the administrator's rights until the refused login just above. That
    // attempt took them away, as a failed login does in a session.
    EXPECT_EQ(FailureOf([&] { serverInfo(); }), SAdminOnly);
}

} // namespace
