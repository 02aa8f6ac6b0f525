#pragma once
// Logs a user in on a session object of the server the way the console does (client name
// "CT_CONSOLE"), for the benchmarks that drive a real server.

#include <dataset/Params.h>
#include <rpc/Dispatch.h>

#include <QString>
#include <vector>

// The login's error text; empty when it succeeded.
inline QString ConsoleLogin(IDispatch& server, const QString& user, const QString& password) {
    TParams clientInfo;
    clientInfo.CreateParam(TFieldType::ftString, QStringLiteral("ConnectName"), TParamType::ptInput)
        ->SetAsString(QStringLiteral("CT_CONSOLE"));
    std::vector<TDispArg> login{TDispArg(Variant(user)),           TDispArg(Variant(password)),
                                TDispArg(PackCallParams(clientInfo)), TDispArg::ByRef(Variant()),
                                TDispArg::ByRef(Variant()),         TDispArg::ByRef(Variant())};
    if (DispatchCall(server, QStringLiteral("Login"), login).ToInt() == 0) return QString();
    const QString error = DispatchGet(server, QStringLiteral("LastError")).ToString();
    return error.isEmpty() ? QStringLiteral("?") : error;
}
