#pragma once
// The provider interface over late binding: a server object publishes the seven provider calls
// as dispatch members, and a client reaches them through any dispatch (a proxy of a remote
// object) as an IAppServer. By-reference arguments (error count, records out, parameters, owner
// data) travel back as the provider left them; a provider's failure reaches the caller as
// EOleException with its text.

#include "dataset/AppServer.h"
#include "rpc/DispatchObject.h"

inline constexpr int DISPID_AS_ApplyUpdates = 20000000;
inline constexpr int DISPID_AS_GetRecords = 20000001;
inline constexpr int DISPID_AS_DataRequest = 20000002;
inline constexpr int DISPID_AS_GetProviderNames = 20000003;
inline constexpr int DISPID_AS_GetParams = 20000004;
inline constexpr int DISPID_AS_RowRequest = 20000005;
inline constexpr int DISPID_AS_Execute = 20000006;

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
    Variant Invoke(int dispId, std::vector<TDispArg>& args);

    std::shared_ptr<IDispatch> m_server;
};
