// A script business module served to a client session: the server loads its script-engine
// package by name as it is deployed beside the libraries (nothing copied into the Bin folder),
// runs the script that builds the module, and the session's procedure call runs the script's
// routine for the session's own user.

#include "QzQuarvoServer2.h"

#include "support/SessionClient.h"

#include <corelib/ConsoleSettings.h>
#include <dataset/Params.h>
#include <rpc/InProcessChannel.h>
#include <srvcore/QzAppServerModuleObject.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

const char* const WhoScript = R"(
var M, P;

procedure DoWho(Sender, Params; var Result, OwnerData);
begin
  Params.ParamByName('User').Value := 'скрипт: ' + M.GetUserInfoStr(0);
end;

begin
  M := TQzDataModule.Create(nil);
  P := M.Procedures.Add;
  P.ProcName := 'WhoAmI';
  P.OnExecute := 'DoWho';
end.
)";

class ScriptModule : public SessionSite {
protected:
    void StartWithScript() {
        QFile script(DeskClientSettings().GetCommonFullPath(0) + Q("who.pas"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(WhoScript);
        script.close();
        Start({}, "WHO=who.pas\n");
    }
};

TEST_F(ScriptModule, ASessionCallsTheProcedureOfAScriptModule) {
    ASSERT_FALSE(QFile::exists(DeskClientSettings().GetBinPath() + QLatin1String(ServerScriptPackage)));
    StartWithScript();
    TRpcConnectionOptions options;
    options.classes = &registry;
    auto connection = ConnectInProcess(options);
    SessionClient client(connection->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(client.Login(Q("admin"), AdminPassword, 0, 0), 0) << client.LastError().toStdString();
    DispatchCall(client.Server(), Q("CreateBusinessModule"),
                 {TDispArg(Variant(Q("WHO"))), TDispArg(Variant())});

    TParams in;
    in.CreateParam(TFieldType::ftString, Q("User"), TParamType::ptOutput);
    std::vector<TDispArg> args{TDispArg(Variant(Q("WhoAmI"))), TDispArg::ByRef(PackProviderParams(in)),
                               TDispArg::ByRef(Variant())};
    ASSERT_TRUE(DispatchCall(client.Server(), Q("ExecProc"), args).ToBool())
        << client.LastError().toStdString();
    TParams out;
    UnpackProviderParams(args[1].value, out);
    EXPECT_EQ(out.ParamByName(Q("User"))->AsString(), Q("скрипт: admin"));
}

} // namespace
