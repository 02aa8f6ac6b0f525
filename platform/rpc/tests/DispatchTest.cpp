// Dispatch objects reached through the in-process channel (every call encoded and decoded as on
// a socket): names to numbers, by-reference arguments, failures with their text, objects handed
// out and freed, callbacks, and the provider interface end to end.

#include "rpc/AppServerDispatch.h"
#include "rpc/InProcessChannel.h"
#include "support/TestObjects.h"

#include "dataset/ClientDataSet.h"
#include "dataset/Fields.h"
#include "dataset/Provider.h"
#include "dataset/ProviderAppServer.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh registry and connection, so object numbers and lent objects do not carry
// over. The server options point at the registry, which is declared before the client and so is
// destroyed after it.
struct Fixture : ::testing::Test {
    TRpcClassRegistry registry;
    std::shared_ptr<TRpcConnection> client;

    void SetUp() override {
        RegisterTestClasses(registry);
        TRpcConnectionOptions server;
        server.classes = &registry;
        client = ConnectInProcess(server);
    }
};

using Dispatch = Fixture;

TEST_F(Dispatch, NamesFindMembersWithoutRegardToCaseAndUnknownOnesAreRefused) {
    auto calc = client->CreateObject(Q("TEST.calc"));
    std::vector<int> ids;
    EXPECT_EQ(calc->GetIDsOfNames({Q("add"), Q("SWAP")}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
    // One unknown name fails the whole lookup, yet the ids are still filled in: "Add" gets 1 and
    // only the unknown name gets DISPID_UNKNOWN.
    EXPECT_EQ(calc->GetIDsOfNames({Q("Add"), Q("Нет")}, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids, (std::vector<int>{1, DISPID_UNKNOWN}));
    try {
        DispatchCall(*calc, Q("Нет"));
        // FAIL() returns from the test instead of throwing, so the handler below cannot mistake it
        // for the expected error.
        FAIL();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
        EXPECT_TRUE(e.Message().startsWith(Q("Нет: Неизвестное имя"))) << e.what();
    }
    EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(2)), TDispArg(Variant(40))}).ToInt(), 42);
    // The class GUID names the class as well.
    EXPECT_NE(client->CreateObject(Q("{6B0C1E52-6A43-4C3E-9E4B-2B7B0F2A1C11}")), nullptr);
}

TEST_F(Dispatch, ByReferenceArgumentsComeBackWithTheServersValues) {
    auto calc = client->CreateObject(Q("test.Calc"));
    std::vector<TDispArg> args{TDispArg::ByRef(Variant(3)), TDispArg::ByRef(Variant(Q("4"))),
                               TDispArg(Variant(10))};
    // Each reference receives the other's value times the third argument: 4 * 10 = 40 and 3 * 10 =
    // 30. The text "4" is converted on the way, and the argument passed by value stays 10.
    EXPECT_TRUE(DispatchCall(*calc, Q("Swap"), args).ToBool());
    EXPECT_EQ(args[0].value.ToInt(), 40);
    EXPECT_EQ(args[1].value.ToInt(), 30);
    EXPECT_EQ(args[2].value.ToInt(), 10);
    // A reference to a typed value keeps its type whatever the member stores in it.
    args = {TDispArg::ByRef(Variant(1)), TDispArg::ByRef(Variant(2)), TDispArg(Variant(1))};
    // Declares the second reference as text. Swap stores 1 * 1 in it, and the number has to come
    // back as the string "1".
    args[1].refType = varOleStr;
    DispatchCall(*calc, Q("Swap"), args);
    EXPECT_EQ(args[1].value.VarType(), varOleStr);
    EXPECT_EQ(args[1].value.ToString(), Q("1"));
    // Arrays and Null travel by reference as well.
    args = {TDispArg::ByRef(Variant::ArrayOf({Variant(Q("а")), Variant::Null()}))};
    const Variant echoed = DispatchCall(*calc, Q("Echo"), args);
    // The result is compared with the argument as it stands after the call, so both the returned
    // copy and the one sent back by reference must have kept the array intact.
    EXPECT_TRUE(echoed.Identical(args[0].value));
    EXPECT_EQ(echoed.GetElement(0).ToString(), Q("а"));
}

TEST_F(Dispatch, AFailingMemberReportsItsTextAndStillReturnsItsReferences) {
    auto calc = client->CreateObject(Q("test.Calc"));
    std::vector<TDispArg> args{TDispArg::ByRef(Variant(Q("до")))};
    try {
        DispatchCall(*calc, Q("Fail"), args);
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), Q("Ошибка в методе сервера"));
        EXPECT_EQ(e.ErrorCode(), E_UNEXPECTED);
    }
    // The member changed its reference before failing, and the exception must not cost the caller
    // that change: DispatchCall stores the returned values even though it throws.
    EXPECT_EQ(args[0].value.ToString(), Q("изменено до ошибки"));
    // Wrong argument counts are the dispatch's own refusal; the connection goes on.
    EXPECT_THROW(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(1))}), EOleSysError);
    // The same proxy still answers after both a failure inside a member and a refused argument
    // count.
    EXPECT_EQ(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}).ToInt(), 2);
}

TEST_F(Dispatch, TheInvokeReplyCarriesResultFailureReferencesAndValueInThatOrder) {
    const auto calc = client->CreateObject(Q("test.Calc")); // object 1 on the server
    // Fail("до") with its argument by reference, expecting a result.
    TVariantWriter w;
    // The body has no field names, so the order of writes is the format: object 1, member 3, the
    // kind of call, whether a result is wanted, then the argument count and, last, the argument
    // itself.
    for (int v : {1, 3, DISPATCH_METHOD})
        w.WriteInteger(v);
    w.WriteVariant(Variant(true));
    w.WriteInteger(1);
    w.WriteInteger(0);
    w.WriteTypedRef(Variant(Q("до")));
    const TDataBlock reply = client->Call(TDataBlock::Call(asInvoke, w.Take()));
    // The reply repeats the action of the call in the low byte: the asInvoke call has signature
    // 0xDA02, its result 0xDB02.
    EXPECT_EQ(reply.signature, 0xDB02u);
    TVariantReader r(reply.body);
    // The outcome of the invoke comes first, here DISP_E_EXCEPTION, and the member's own error
    // code and text follow it. The casts compare the codes as unsigned, since a failure code has
    // its top bit set.
    EXPECT_EQ(quint32(r.ReadInteger()), 0x80020009u);
    EXPECT_EQ(quint32(r.ReadInteger()), quint32(E_UNEXPECTED));
    EXPECT_EQ(r.ReadString(), Q("Ошибка в методе сервера"));
    bool byRef = false;
    TVarType refType = 0;
    EXPECT_EQ(r.ReadVariant(byRef, refType).ToString(), Q("изменено до ошибки"));
    EXPECT_TRUE(byRef);
    // The reference was written with WriteTypedRef from a string, so it returns typed as varOleStr
    // rather than as a reference to a whole variant.
    EXPECT_EQ(refType, varOleStr);
    EXPECT_TRUE(r.ReadVariant().IsEmpty()); // the (absent) result
    // Nothing may follow the result; a stray field would otherwise go unnoticed.
    EXPECT_TRUE(r.AtEnd());
}

TEST_F(Dispatch, PropertiesReadAndWrite) {
    auto calc = client->CreateObject(Q("test.Calc"));
    EXPECT_EQ(DispatchGet(*calc, Q("Name")).ToString(), Q("калькулятор"));
    // Written as "name" and read back as "Name": property lookup ignores case too.
    DispatchPut(*calc, Q("name"), Variant(Q("счёты")));
    EXPECT_EQ(DispatchGet(*calc, Q("Name")).ToString(), Q("счёты"));
}

TEST_F(Dispatch, ObjectsHandedOutAreProxiesAndAreFreedWithTheirLastProxy) {
    // The counter is global, so the test compares with its starting value instead of expecting
    // zero.
    const int before = gLiveCalcs;
    {
        auto calc = client->CreateObject(Q("test.Calc"));
        const Variant made = DispatchCall(*calc, Q("NewCalc"));
        ASSERT_EQ(made.VarType(), varDispatch);
        auto second = made.ToInterface<IDispatch>();
        EXPECT_EQ(DispatchCall(*second, Q("Add"), {TDispArg(Variant(5)), TDispArg(Variant(6))}).ToInt(), 11);
        // Two server objects are alive here, the one created by name and the one NewCalc returned.
        EXPECT_EQ(gLiveCalcs, before + 2);
    }
    // Releases travel with the next block.
    client->GetServerList();
    // At the end of the scope the proxies went away, including the reference held by the variant,
    // but the server frees its objects only once a later call has carried the releases; any
    // request would do in place of the server list.
    EXPECT_EQ(gLiveCalcs, before);
}

TEST_F(Dispatch, TheServerCanCallBackAnObjectTheClientLent) {
    auto calc = client->CreateObject(Q("test.Calc"));
    auto mine = std::make_shared<TCalc>();
    // The calculator here lives on the client and is passed as a dispatch, so the server's
    // CallBack has to call back through the same connection while the client still waits for its
    // own reply. 99 goes in and 100 comes back.
    const Variant r = DispatchCall(
        *calc, Q("CallBack"), {TDispArg(Variant::FromInterface(mine, varDispatch)), TDispArg(Variant(99))});
    EXPECT_EQ(r.ToInt(), 100);
    // The client still counts its object as lent after the call has returned.
    EXPECT_EQ(client->LentObjectCount(), 1);
}

TEST_F(Dispatch, OnlyRegisteredClassesEnabledForTheTransportAreCreatedAndListed) {
    // The registry holds test.Hidden as well, as the second connection below shows, but this
    // connection neither lists nor creates it.
    EXPECT_EQ(client->GetServerList(), QStringList{Q("test.Calc")});
    try {
        client->CreateObject(Q("test.Hidden"));
        FAIL();
    } catch (const ERpcError& e) {
        EXPECT_EQ(e.Message(), Q("Класс сервера не зарегистрирован: test.Hidden"));
    }
    EXPECT_THROW(client->CreateObject(Q("no.Such")), ERpcError);
    // The error reply leaves the connection usable.
    EXPECT_TRUE(client->IsConnected());

    TRpcConnectionOptions any;
    any.classes = &registry;
    // Same registry, but without the restriction the hidden class is both listed and created. The
    // choice belongs to the connection's options, not to the registry.
    any.registeredOnly = false;
    auto open = ConnectInProcess(any);
    EXPECT_EQ(open->GetServerList(), (QStringList{Q("test.Calc"), Q("test.Hidden")}));
    EXPECT_NE(open->CreateObject(Q("test.Hidden")), nullptr);
}

TEST_F(Dispatch, AnInvokeThatCannotBeServedEndsTheConnection) {
    auto calc = client->CreateObject(Q("test.Calc"));
    // An object number the server never handed out.
    TVariantWriter w;
    // Object 777, member 1, with no arguments. Unlike a wrong argument count, which leaves the
    // connection working, a bad object number closes it.
    for (int v : {777, 1, DISPATCH_METHOD})
        w.WriteInteger(v);
    w.WriteVariant(Variant(true));
    w.WriteInteger(0);
    w.WriteInteger(0);
    EXPECT_THROW(client->Call(TDataBlock::Call(asInvoke, w.Take())), ERpcConnectionError);
    EXPECT_FALSE(client->IsConnected());
    // A proxy obtained earlier fails with the connection error as well, although its own object
    // number was valid.
    EXPECT_THROW(DispatchCall(*calc, Q("Add"), {TDispArg(Variant(1)), TDispArg(Variant(1))}),
                 ERpcConnectionError);
}

// A provider published by a server object, used by a client dataset through the channel.
class TProviderServer : public TDispatchObject {
public:
    // Builds a three-row table and publishes it as pvdTable. ID is marked as the key, and
    // upWhereKeyOnly makes updates find their row by ID alone, so the old NAME takes no part in
    // the match.
    TProviderServer() {
        table.FieldDefs().Add(Q("ID"), TFieldType::ftInteger, 0, true).ProviderFlags =
            pfInUpdate | pfInWhere | pfInKey;
        table.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 20);
        table.CreateDataSet();
        for (int i = 1; i <= 3; ++i) {
            table.Append();
            table.FieldByName(Q("ID"))->SetAsInteger(i);
            table.FieldByName(Q("NAME"))->SetAsString(Q("строка %1").arg(i));
            table.Post();
        }
        // Turns the three appended rows into original data, so that they no longer count as
        // pending inserts.
        table.MergeChangeLog();
        provider.SetProviderName(Q("pvdTable"));
        provider.SetDataSet(&table);
        provider.SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        providers.RegisterProvider(&provider);
        AddAppServerMembers(*this, providers);
    }
    // Runs before the members are destroyed, so the provider is taken off the list while both
    // still exist.
    ~TProviderServer() override { providers.UnRegisterProvider(&provider); }

    // The order matters: the provider points at the table and the list points at the provider, and
    // members are destroyed in reverse, so each goes before what it points at.
    TClientDataSet table;
    TDataSetProvider provider;
    TProviderAppServer providers;
};

TEST(RemoteAppServer, AClientDatasetReadsAndAppliesThroughTheChannel) {
    TRpcClassRegistry registry;
    TProviderServer* server = nullptr;
    // The factory runs when the client creates the object and leaves a plain pointer to it in
    // `server`. That pointer owns nothing: it is good only while the remote proxy keeps the object
    // alive.
    registry.Register({Q("test.Provider"), TGUID::Parse("{6B0C1E52-6A43-4C3E-9E4B-2B7B0F2A1C13}"), true, [&] {
                           auto s = std::make_shared<TProviderServer>();
                           server = s.get();
                           return s;
                       }});
    TRpcConnectionOptions options;
    options.classes = &registry;
    auto client = ConnectInProcess(options);
    auto remote = std::make_shared<TRemoteAppServer>(client->CreateObject(Q("test.Provider")));

    const Variant names = remote->AS_GetProviderNames();
    ASSERT_TRUE(names.IsArray());
    EXPECT_EQ(names.GetElement(0).ToString(), Q("pvdTable"));

    TClientDataSet cds;
    cds.SetAppServer(remote);
    cds.SetProviderName(Q("pvdTable"));
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 3);
    // Moves to row 2 of the client's own copy; the edit stays in its change log until ApplyUpdates
    // sends it.
    cds.Locate(Q("ID"), Variant(2));
    cds.Edit();
    cds.FieldByName(Q("NAME"))->SetAsString(Q("изменена"));
    cds.Post();
    // -1 sets no limit on errors, so the returned count of failed rows has to be 0 for the update
    // to have gone through.
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    ASSERT_NE(server, nullptr);
    // Looks straight into the server's table, past the channel, to prove that the change arrived
    // there and not just in the client's copy.
    server->table.Locate(Q("ID"), Variant(2));
    EXPECT_EQ(server->table.FieldByName(Q("NAME"))->AsString(), Q("изменена"));

    // A provider's failure reaches the caller with its text.
    Variant owner;
    try {
        remote->AS_GetParams(Q("pvdNone"), owner);
        FAIL();
    } catch (const EOleException& e) {
        // The text must name the missing provider, which shows that the server's own message
        // crossed the channel.
        EXPECT_TRUE(e.Message().contains(Q("pvdNone"))) << e.what();
    }
}

} // namespace
