// The session object reached through the in-process channel of the transport (every call encoded
// and decoded as on a socket): login through the security store, protected provider packets that
// the client opens with its session key, a procedure that runs for the session's own user, and
// what a session answers before login, after logout and after a forced disconnect.

#include "QzQuarvoServer2.h"
#include "RDMSharedObject.h"

#include "support/SessionClient.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/QzCiphers.h>
#include <dataset/ClientDataSet.h>
#include <registry/Registry.h>
#include <rpc/AppServerDispatch.h>
#include <rpc/InProcessChannel.h>
#include <srvcore/QzAppServerModuleObject.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SecurityDefs.h>
#include <srvcore/SessionContract.h>
#include <srvcore/SvrTreeInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <span>

namespace {

// Gives each test its own in-process connection to the site's server; a test calls Start first,
// then Connect, then creates session objects by their program ID.
class Session : public SessionSite {
protected:
    std::shared_ptr<TRpcConnection> Connect() {
        TRpcConnectionOptions server;
        // The options take the address of the fixture's class registry, through which CreateObject
        // finds the session class by name.
        server.classes = &registry;
        return ConnectInProcess(server);
    }
};

// Calls made too early differ in how they fail: some leave their arguments alone or return false,
// while a provider call raises an exception.
TEST_F(Session, BeforeLoginNothingIsProtectedAndLoginBoundMethodsAnswerTheirDefaults) {
    Start();
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    EXPECT_FALSE(client.LoggedCheck());
    EXPECT_EQ(client.LastError(), Q("Logged fail"));
    // The marker text makes an untouched argument distinguishable from one the server overwrote
    // with an empty list.
    std::vector<TDispArg> users{TDispArg::ByRef(Variant(Q("unchanged")))};
    DispatchCall(client.Server(), Q("GetOnlineUsers"), users);
    EXPECT_EQ(users[0].value.ToString(), Q("unchanged"));
    EXPECT_FALSE(
        DispatchCall(client.Server(), Q("ExecProc"),
                     {TDispArg(Variant(Q("WhoAmI"))), TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant())})
            .ToBool());
    // Raises nothing even without a login, but gives the client no usable module: the provider
    // call after it still fails.
    DispatchCall(client.Server(), Q("CreateBusinessModule"),
                 {TDispArg(Variant(Q("ORDERS"))), TDispArg(Variant())});
    EXPECT_THROW(client.App().AS_GetProviderNames(), EOleException);
    EXPECT_TRUE(shared->OnlineUserNames().isEmpty());
}

// Follows one set of records through reading, changing, applying and reading again. The client has
// to unprotect what it receives and protect what it sends; the inspection callback on the server
// sees the open data in between.
TEST_F(Session, ProviderPacketsTravelProtectedWithTheSessionKey) {
    Start();
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword), int(TxLoginResult::lrSuccess))
        << client.LastError().toStdString();
    EXPECT_EQ(shared->OnlineUserNames(), QStringList{Q("admin")});
    // The key is random per session, never the user's ID.
    const QString key = client.Info("SessionKey");
    // The text form of a GUID: 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(key.size(), 38);
    EXPECT_NE(key, client.Info("UserID"));
    EXPECT_NE(key, Q("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(client.ServerInfo().ParamByName(Q("DisconnectTimeout"))->AsInteger(), 600000);

    // The provider calls below are answered by this module, so it has to be created after login
    // and before them.
    DispatchCall(client.Server(), Q("CreateBusinessModule"),
                 {TDispArg(Variant(Q("ORDERS"))), TDispArg(Variant())});
    std::vector<Variant> names = client.App().AS_GetProviderNames().ToVector();
    ASSERT_EQ(names.size(), 2u);

    int recs = 0;
    Variant params, owner;
    const Variant packet =
        client.App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData, QString(), params, owner);
    TClientDataSet items;
    EXPECT_ANY_THROW(items.SetData(packet)); // enciphered and compressed: no data packet as it stands
    items.SetData(client.Unprotect(packet));
    EXPECT_EQ(items.RecordCount(), 2);

    // A delta goes the same way; the inspection point sees it open, with the session's user.
    std::vector<TProviderInspection> seen;
    // Installed after the first read, so that read is not recorded: the update below becomes
    // seen[0] and the second read seen[1].
    shared->Inspector = [&](const TProviderInspection& i) { seen.push_back(i); };
    items.First();
    items.Edit();
    items.FieldByName(Q("Name"))->SetAsString(Q("Стол дубовый"));
    items.Post();
    // Starts at a value no successful apply returns, so the zero checked below must have been
    // written by the call.
    int errors = -1;
    const Variant answer =
        client.App().AS_ApplyUpdates(Q("pvdItems"), client.Protect(items.Delta()), -1, errors, owner);
    EXPECT_EQ(errors, 0);
    // With no rejected records there is no error packet to return, so the unprotected answer is
    // empty.
    EXPECT_TRUE(client.Unprotect(answer).IsEmptyOrNull());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].Updates);
    EXPECT_EQ(seen[0].User.UserName, Q("admin"));
    EXPECT_TRUE(seen[0].Data.IsByteArray());
    recs = 0;
    TClientDataSet again;
    // A fresh data set filled from the server proves that the change was stored there and not just
    // kept in items. grReset makes the provider start again from the first record instead of
    // continuing after the earlier read.
    again.SetData(client.Unprotect(
        client.App().AS_GetRecords(Q("pvdItems"), -1, recs, grMetaData | grReset, QString(), params, owner)));
    again.First();
    EXPECT_EQ(again.FieldByName(Q("Name"))->AsString(), Q("Стол дубовый"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].Updates);
    TClientDataSet inspected; // the inspection point sees the records before they are protected
    inspected.SetData(seen[1].Data);
    EXPECT_EQ(inspected.RecordCount(), 2);

    // Data requests: the request and the answer protected; a failing request answers empty.
    const Variant bytes = Variant::FromBytes(QByteArray("ping"));
    // The echo matches only if the server opens the request and protects the answer with the same
    // session key the client uses.
    EXPECT_EQ(client.Unprotect(client.App().AS_DataRequest(Q("pvdEcho"), client.Protect(bytes))).Bytes(),
              QByteArray("ping"));
    EXPECT_TRUE(client.App()
                    .AS_DataRequest(Q("pvdEcho"), client.Protect(Variant::FromBytes("fail")))
                    .IsEmptyOrNull());
    // A failing apply reaches the client with the provider's text.
    try {
        client.App().AS_ApplyUpdates(Q("pvdNone"), Variant::Null(), -1, errors, owner);
        // Without this line a call that raised nothing would slip through, since the expectation
        // on the text stands in the catch block.
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), Q("Поставщик не опубликован: pvdNone"));
    }
}

// The client claims to be another user in the parameters it sends; the procedure must still report
// the name and weight of the logged-in session.
TEST_F(Session, AProcedureRunsForTheSessionsOwnUserWhateverTheClientSends) {
    Start();
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword, 0, 0), 0);
    DispatchCall(client.Server(), Q("CreateBusinessModule"),
                 {TDispArg(Variant(Q("ORDERS"))), TDispArg(Variant())});
    TParams sent;
    sent.CreateParam(TFieldType::ftString, Q("User"), TParamType::ptInputOutput)->SetAsString(Q("boss/0"));
    // The second argument goes by reference because it carries the parameters in and brings the
    // changed set back in args[1].
    std::vector<TDispArg> args{TDispArg(Variant(Q("WhoAmI"))), TDispArg::ByRef(PackProviderParams(sent)),
                               TDispArg::ByRef(Variant())};
    ASSERT_TRUE(DispatchCall(client.Server(), Q("ExecProc"), args).ToBool());
    TParams back;
    UnpackProviderParams(args[1].value, back);
    TParam* user = nullptr;
    // Name and type are both compared: the client sent its own User as an input/output parameter,
    // and a search by name alone could find that one instead of the procedure's output.
    for (int i = 0; i < back.Count(); ++i)
        if (back[i]->Name() == Q("User") && back[i]->ParamType() == TParamType::ptOutput) user = back[i];
    ASSERT_NE(user, nullptr);
    // The procedure answers with name, slash and weight, so the forged "boss/0" would show up here
    // at once.
    EXPECT_EQ(user->AsString(), Q("admin/") + client.Info("Weight"));
    // An unknown procedure is reported by a false result, not by an exception.
    EXPECT_FALSE(
        DispatchCall(client.Server(), Q("ExecProc"),
                     {TDispArg(Variant(Q("Nobody"))), TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant())})
            .ToBool());
}

TEST_F(Session, LoginAgainLogoutAndForcedDisconnect) {
    Start();
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword), 0);
    // A second login logs the first identity out before it checks the second.
    EXPECT_EQ(client.Login(Q("admin"), Q("wrong")), int(TxLoginResult::lrAccessDenied));
    EXPECT_FALSE(client.LastError().isEmpty());
    // The failed attempt does not bring the earlier login back: the session ends up with no user
    // and its name leaves the online list.
    EXPECT_FALSE(client.LoggedCheck());
    EXPECT_TRUE(shared->OnlineUserNames().isEmpty());

    // The same session object can log in again after a refusal; no new connection is needed.
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword), 0);
    // A role that is not the user's own cannot be chosen.
    std::vector<TDispArg> profile{TDispArg(Variant(Q("{11111111-2222-3333-4444-555555555555}"))),
                                  TDispArg(Variant(Q("{66666666-2222-3333-4444-555555555555}"))),
                                  TDispArg(Variant(Q("Чужая"))), TDispArg(Variant(Q("Чужое"))),
                                  TDispArg::ByRef(Variant())};
    EXPECT_THROW(DispatchCall(client.Server(), Q("SelectProfile"), profile), EOleException);

    // The control object's disconnect by identity number: the session is logged out.
    shared->DisconnectUser(0);
    // No session has the number 0, so that call must leave this one logged in.
    EXPECT_TRUE(client.LoggedCheck());
    TSvrTreeInfo tree;
    shared->FillTreeInfo(tree);
    ASSERT_NE(tree.GetFirst(), nullptr);
    // The tree is where a session's number can be read from outside. One session is online here,
    // so the first node belongs to it, and its RDMID is the number DisconnectUser expects.
    const int rdmid =
        dynamic_cast<TSvrTreeInfoNode*>(tree.GetFirst())->Params()->ParamByName(Q("RDMID"))->AsInteger();
    shared->DisconnectUser(rdmid);
    // The object outlives the forced logout and still answers calls, now as a session without a
    // user.
    EXPECT_FALSE(client.LoggedCheck());
    EXPECT_TRUE(shared->OnlineUserNames().isEmpty());
}

// Uses two session objects over one connection, which shows that the login state belongs to the
// object and not to the connection.
TEST_F(Session, ASecondLoginUnderOneNameIsRefusedWhileTheFirstIsOnline) {
    Start("AllowUserAlready=0\nSimpleLogin=1");
    auto connection = Connect();
    SessionClient first(connection->CreateObject(QzQuarvoServer2ProgID));
    SessionClient second(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(first.Login(Q("admin"), AdminPassword), 0);
    // The result code is the same as for a wrong password; the text of LastError tells the two
    // cases apart.
    EXPECT_EQ(second.Login(Q("admin"), AdminPassword), int(TxLoginResult::lrAccessDenied));
    EXPECT_EQ(second.LastError(), Q("Пользователь с таким именем уже зарегистрирован в системе"));
    // Logging out frees the name, so the same credentials that were just refused are accepted
    // next.
    DispatchCall(first.Server(), Q("Logout"));
    EXPECT_EQ(second.Login(Q("admin"), AdminPassword), 0);
}

TEST_F(Session, ProfilesOfTheUserOnlyAndTheServerInformation) {
    Start();
    // The base path loses its first character and gains a closing backslash, so that the name of
    // an update's key can be appended directly.
    const QString base = TDeskClientSettings::GetRegistryBase(4).mid(1) + Q("\\");
    const RegKey machine(HKEY_LOCAL_MACHINE);
    const QString withVersion = Q("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    const QString noVersion = Q("{1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    machine.Create(base + withVersion).SetValue(Q("FileName"), RegValue::String(Q("a.upd")));
    machine.Create(base + withVersion).SetValue(Q("Version"), RegValue::Integer(12));
    machine.Create(base + noVersion).SetValue(Q("FileName"), RegValue::String(Q("b.upd")));
    // This entry has a version but no FileName, and the list expected after login leaves it out.
    machine.Create(base + Q("{2F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"))
        .SetValue(Q("Version"), RegValue::Integer(3));

    // The edit calls hand back the new identifiers through these variables, which fixes their
    // order: the role needs its enterprise, and the membership needs both user and role.
    TGUID enterprise, role, user;
    TQzAppServerSecurity& store = *shared->Security();
    ASSERT_TRUE(store.EditEnterprise(Q("Завод"), QString(), 0, enterprise));
    ASSERT_TRUE(store.EditRole(Q("Склад"), QString(), enterprise, role));
    ASSERT_TRUE(store.EditUser(Q("kladovshik"), Q("pass-1"), QString(), 3, 0, 0, 0, 0, 0x80, user));
    ASSERT_TRUE(store.AddUserToRole(user, role, true));

    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    // The store's tables are not handed to a session that has not logged in.
    EXPECT_TRUE(
        DispatchCall(client.Server(), Q("GetSecurityData"), {TDispArg(Variant(3)), TDispArg(Variant(0))})
            .IsEmptyOrNull());
    ASSERT_EQ(client.Login(Q("kladovshik"), Q("pass-1")), 0) << client.LastError().toStdString();
    // Each entry is the key's name directly followed by its version, with a line break between
    // entries and none at the end. The first gives its name and 12; the second has no Version
    // value and gets 0.
    EXPECT_EQ(client.ServerInfo().ParamByName(Q("Updates"))->AsString(),
              withVersion + Q("12\r\n") + noVersion + Q("0"));
    EXPECT_FALSE(client.ServerInfo().ParamByName(Q("IsAdmin"))->Value().ToBool());

    // Role and enterprise go in as identifiers and then as names; the last argument, index 4,
    // receives the packed description of the chosen profile.
    std::vector<TDispArg> profile{TDispArg(Variant(GUIDToString(role))),
                                  TDispArg(Variant(GUIDToString(enterprise))), TDispArg(Variant(Q("Склад"))),
                                  TDispArg(Variant(Q("Завод"))), TDispArg::ByRef(Variant())};
    DispatchCall(client.Server(), Q("SelectProfile"), profile);
    TParams info;
    UnpackProviderParams(profile[4].value, info);
    EXPECT_EQ(info.ParamByName(Q("Role"))->AsString(), Q("Склад"));
    EXPECT_EQ(info.ParamByName(Q("RoleID"))->AsString(), GUIDToString(role));
    EXPECT_EQ(info.ParamByName(Q("Weight"))->AsInteger(), 3);
    // A non-administrator may not replace the store's tables.
    EXPECT_THROW(DispatchCall(client.Server(), Q("SetSecurityData"),
                              {TDispArg(Variant(3)), TDispArg(Variant(0)), TDispArg(Variant())}),
                 EOleException);
    EXPECT_EQ(client.LastError(), Q("Эта операция разрешена только Администратору"));
    EXPECT_THROW(DispatchCall(client.Server(), Q("DeleteSecurityObject"),
                              {TDispArg(Variant(3)), TDispArg(Variant(GUIDToString(user)))}),
                 EOleException);
    // Looks in the server's own table, because an exception alone would not prove that the refused
    // deletion left the user in place.
    EXPECT_TRUE(shared->Security()->Users().DataSet()->Locate(Q("ID"), Variant(GUIDToString(user))));

    // What the user's session can see of security objects.
    const auto check = [&](int type, const QString& id) {
        // The type number says which table the identifier belongs to: 0 is used below with an
        // enterprise, 1 with a role and 3 with a user.
        return DispatchCall(client.Server(), Q("CheckSecurityObject"),
                            {TDispArg(Variant(type)), TDispArg(Variant(id)), TDispArg::ByRef(Variant())})
            .ToInt();
    };
    // The session's own user and the role and enterprise it selected above all give 3.
    EXPECT_EQ(check(3, GUIDToString(user)), 3);
    EXPECT_EQ(check(1, GUIDToString(role)), 3);
    EXPECT_EQ(check(0, GUIDToString(enterprise)), 3);
    // The administrator exists but is not this session's user, which gives 2; the well-formed but
    // unknown identifier in the next check gives 0.
    EXPECT_EQ(check(3, GUIDToString(ADMIN_GUID)), 2);
    EXPECT_EQ(check(3, Q("{99999999-2222-3333-4444-555555555555}")), 0);
    // Text that cannot be read as a GUID is an error, unlike a valid GUID that matches nothing.
    EXPECT_THROW(check(3, Q("не GUID")), EOleException);
    EXPECT_EQ(client.LastError(), Q("Неизвестный идентификатор"));
}

// Takes one enterprise through creation, checking and deletion in a single administrator session,
// with the test choosing the identifier itself.
TEST_F(Session, TheAdministratorEditsSecurityObjects) {
    Start();
    auto connection = Connect();
    SessionClient admin(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0);
    TParams params;
    params.CreateParam(TFieldType::ftInteger, Q("Type"), TParamType::ptInput)->SetAsInteger(1);
    const QString id = Q("{7A7A7A7A-2222-3333-4444-555555555555}");
    std::vector<TDispArg> edit{TDispArg(Variant(0)), TDispArg(Variant(id)), TDispArg(Variant(Q("Филиал"))),
                               TDispArg::ByRef(PackProviderParams(params))};
    ASSERT_TRUE(DispatchCall(admin.Server(), Q("EditSecurityObject"), edit).ToBool());
    const auto check = [&](const QString& text) {
        return DispatchCall(admin.Server(), Q("CheckSecurityObject"),
                            {TDispArg(Variant(0)), TDispArg(Variant(text)), TDispArg::ByRef(Variant())})
            .ToInt();
    };
    EXPECT_EQ(check(id), 1); // the administrator's profile holds every enterprise
    // The other arguments stay as in the successful call, so the malformed identifier is the one
    // possible cause of the failure.
    edit[1] = TDispArg(Variant(Q("{нет}")));
    EXPECT_THROW(DispatchCall(admin.Server(), Q("EditSecurityObject"), edit), EOleException);
    EXPECT_EQ(admin.LastError(), Q("Неизвестный идентификатор"));
    EXPECT_TRUE(
        DispatchCall(admin.Server(), Q("DeleteSecurityObject"), {TDispArg(Variant(0)), TDispArg(Variant(id))})
            .ToBool());
    // The deletion takes effect within the running session: the identifier now gives 0, like one
    // that never existed.
    EXPECT_EQ(check(id), 0);
}

TEST_F(Session, DynamicModulesComeFromTheLibrariesOfTheSettingsLoadedOnce) {
    const QByteArray lib = VORNA_TEST_LIBS_DIR "/liborders.so";
    // The same path is listed twice on purpose, to show that a repeated entry neither loads the
    // library again nor doubles its modules.
    Start("DynamicBusinessModules=" + lib + "," + lib);
    // Checked before any client connects, so the library must already be loaded by the server's
    // start.
    EXPECT_EQ(LoadedBusinessModuleLibraries(), 1);
    auto connection = Connect();
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword, 0, 0), 0);
    std::vector<TDispArg> list{TDispArg::ByRef(Variant())};
    DispatchCall(client.Server(), Q("GetBusinessModuleList"), list);
    QStringList names;
    for (const Variant& v : list[0].value.ToVector())
        names << v.ToString();
    EXPECT_EQ(names,
              (QStringList{Q("ORDERS"), Q("Sales"), Q("ORDERS_DYN")})); // the section, then the library once
    // A module from a library is created by its listed name and runs procedures just like one
    // built into the server.
    DispatchCall(client.Server(), Q("CreateBusinessModule"),
                 {TDispArg(Variant(Q("ORDERS_DYN"))), TDispArg(Variant())});
    std::vector<TDispArg> args{TDispArg(Variant(Q("WhoAmI"))), TDispArg::ByRef(Variant()),
                               TDispArg::ByRef(Variant())};
    EXPECT_TRUE(DispatchCall(client.Server(), Q("ExecProc"), args).ToBool());
}

// The session object registers exactly the members its contracts declare (its own and the
// provider calls), each under its number, and they declare no member the object lacks.
TEST_F(Session, EveryMemberOfTheContractAnswersToItsNumber) {
    Start();
    // Built directly on the shared object, without a connection, because the member table is
    // inspected in place.
    TQzQuarvoServer2 session(shared.get());
    // Number and name are compared as a pair. A member declared as 5 but registered as 6 would
    // therefore appear in both difference sets below.
    std::set<std::pair<int, QString>> declared;
    // Spans give the three tables one common type despite their different lengths, so one loop can
    // merge them.
    for (const auto& entries : {std::span<const TMemberEntry>(QzSession::Published::Entries),
                                std::span<const TMemberEntry>(QzSession::Additions::Entries),
                                std::span<const TMemberEntry>(AppServerContract::Members::Entries)})
        for (const TMemberEntry& member : entries) declared.emplace(member.dispId, QString::fromLatin1(member.name));
    const auto names = [](const std::set<std::pair<int, QString>>& members) {
        QStringList list;
        for (const auto& [dispId, name] : members) list << QStringLiteral("%1 %2").arg(dispId).arg(name);
        return list.join(u", ").toStdString();
    };
    std::set<std::pair<int, QString>> registered;
    for (const auto& member : session.Members()) registered.insert(member);
    std::set<std::pair<int, QString>> undeclared, unregistered;
    // set_difference needs both inputs sorted in the same order, which std::set guarantees. It is
    // run in both directions because each run finds just the pairs missing from its second set.
    std::ranges::set_difference(registered, declared, std::inserter(undeclared, undeclared.end()));
    std::ranges::set_difference(declared, registered, std::inserter(unregistered, unregistered.end()));
    EXPECT_TRUE(undeclared.empty()) << "registered, not declared: " << names(undeclared);
    EXPECT_TRUE(unregistered.empty()) << "declared, not registered: " << names(unregistered);
    for (const auto& [dispId, name] : declared) {
        std::vector<int> ids;
        // The name is looked up in capitals to show that letter case does not matter.
        EXPECT_EQ(session.GetIDsOfNames({name.toUpper()}, ids), S_OK) << name.toStdString();
        // With at, an empty result ends the test with an exception instead of reading past the
        // vector.
        EXPECT_EQ(ids.at(0), dispId) << name.toStdString();
    }
    std::vector<int> ids;
    // A name the object does not know must fail, otherwise the successful lookups above would
    // prove nothing.
    EXPECT_NE(session.GetIDsOfNames({Q("Unused1a")}, ids), S_OK);
    // Destroying a session that never logged in releases what it holds.
}

} // namespace
