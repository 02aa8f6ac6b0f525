#pragma once
// The provider interface over late binding: a server object publishes the seven provider calls
// as dispatch members, and a client reaches them through any dispatch (a proxy of a remote
// object) as an IAppServer. By-reference arguments (error count, records out, parameters, owner
// data) travel back as the provider left them; a provider's failure reaches the caller as
// EOleException with its text.

#include "dataset/AppServer.h"
#include "rpc/DispatchObject.h"

#include <variant/MemberContract.h>

// The provider calls as both sides know them (variant/MemberContract.h).
namespace AppServerContract {
using AS_ApplyUpdates = TMemberContract<20000000, "AS_ApplyUpdates", 5, ByRefSlots<3, 4>>;
using AS_GetRecords = TMemberContract<20000001, "AS_GetRecords", 7, ByRefSlots<2, 5, 6>>;
using AS_DataRequest = TMemberContract<20000002, "AS_DataRequest", 2>;
using AS_GetProviderNames = TMemberContract<20000003, "AS_GetProviderNames", 0>;
using AS_GetParams = TMemberContract<20000004, "AS_GetParams", 2, ByRefSlots<1>>;
using AS_RowRequest = TMemberContract<20000005, "AS_RowRequest", 4, ByRefSlots<3>>;
using AS_Execute = TMemberContract<20000006, "AS_Execute", 4, ByRefSlots<2, 3>>;
using Members = TInterfaceContract<AS_ApplyUpdates, AS_GetRecords, AS_DataRequest, AS_GetProviderNames,
                                   AS_GetParams, AS_RowRequest, AS_Execute>;
} // namespace AppServerContract

// Adds the provider calls to `object`, forwarded to `appServer`, which must outlive it (it is
// usually the object itself).
void AddAppServerMembers(TDispatchObject& object, IAppServer& appServer);

class TRemoteAppServer : public IAppServer {
public:
    explicit TRemoteAppServer(std::shared_ptr<IDispatch> server) : m_server(std::move(server)) {}

    IDispatch& Server() const noexcept { return *m_server; }

    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) override;
    Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                          const QString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_DataRequest(const QString& providerName, const Variant& data) override;
    Variant AS_GetProviderNames() override;
    Variant AS_GetParams(const QString& providerName, Variant& ownerData) override;
    Variant AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                          Variant& ownerData) override;
    void AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                    Variant& ownerData) override;

private:
    template <class Member> Variant Invoke(std::vector<TDispArg>& args);

    std::shared_ptr<IDispatch> m_server;
};
