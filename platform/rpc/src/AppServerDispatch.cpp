/*
 * Carries the calls of an application server across a dispatch interface, in both directions.
 * AddAppServerMembers makes a local IAppServer callable by registering a handler for each contract
 * member, which unpacks the arguments by position and writes results back into them.
 * TRemoteAppServer does the reverse: its methods pack their arguments in the same order, send them
 * through Invoke, then copy the by-reference ones back to the caller. Both sides name the same
 * AppServerContract types, so a change of argument order must be made in the handler and in the
 * remote method together.
 */
#include "rpc/AppServerDispatch.h"

#include "rpc/MemberCall.h"

// The handlers keep a plain pointer and own nothing, so `appServer` must outlive every call made
// through `object`.
void AddAppServerMembers(TDispatchObject& object, IAppServer& appServer) {
    IAppServer* s = &appServer;
    object.AddMember<AppServerContract::AS_ApplyUpdates>([s](TDispCall& c) {
        int errorCount = 0;
        Variant result = s->AS_ApplyUpdates(c[0].ToString(), c[1], c[2].ToInt(), errorCount, c[4]);
        // The count is an int& for the server but a Variant in the call, hence the local and this
        // copy. ownerData, c[4], is passed directly and needs none. If the server raises, c[3] is
        // left as it came.
        c[3] = errorCount;
        return result;
    });
    object.AddMember<AppServerContract::AS_GetRecords>([s](TDispCall& c) {
        int recsOut = 0;
        Variant result = s->AS_GetRecords(c[0].ToString(), c[1].ToInt(), recsOut, c[3].ToInt(),
                                          c[4].ToString(), c[5], c[6]);
        c[2] = recsOut;
        return result;
    });
    object.AddMember<AppServerContract::AS_DataRequest>(
        [s](TDispCall& c) { return s->AS_DataRequest(c[0].ToString(), c[1]); });
    object.AddMember<AppServerContract::AS_GetProviderNames>(
        [s](TDispCall&) { return s->AS_GetProviderNames(); });
    object.AddMember<AppServerContract::AS_GetParams>(
        [s](TDispCall& c) { return s->AS_GetParams(c[0].ToString(), c[1]); });
    object.AddMember<AppServerContract::AS_RowRequest>(
        [s](TDispCall& c) { return s->AS_RowRequest(c[0].ToString(), c[1], c[2].ToInt(), c[3]); });
    // The member has no result of its own, so the handler answers with an empty Variant; what it
    // produces travels back in c[2] and c[3].
    object.AddMember<AppServerContract::AS_Execute>([s](TDispCall& c) {
        s->AS_Execute(c[0].ToString(), c[1].ToString(), c[2], c[3]);
        return Variant();
    });
}

template <class Member> Variant TRemoteAppServer::Invoke(std::vector<TDispArg>& args) {
    // Must precede the move below, which takes the arguments out of `args`. Q_ASSERT_X is compiled
    // out of release builds.
    Q_ASSERT_X(MatchesContract<Member>(args), Member::Text(),
               "arguments passed otherwise than the contract says");
    const int dispId = Member::DispId;
    TDispParams params;
    params.args = std::move(args);
    Variant result;
    TExcepInfo info;
    const HRESULT hr = m_server->Invoke(dispId, DISPATCH_METHOD, params, &result, info);
    // The by-reference values come back inside `params`. They are restored before the HRESULT is
    // checked, so `args` is filled again even when OleCheck raises.
    args = std::move(params.args);
    OleCheck(hr, info);
    return result;
}

Variant TRemoteAppServer::AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                                          int& errorCount, Variant& ownerData) {
    auto a = MemberArgs<AppServerContract::AS_ApplyUpdates>(Variant(providerName), delta, Variant(maxErrors),
                                                            TDispArg::ByRef(Variant(0)),
                                                            TDispArg::ByRef(ownerData));
    Variant result = Invoke<AppServerContract::AS_ApplyUpdates>(a);
    // Reached only when Invoke returned normally, so after an error the caller's errorCount and
    // ownerData keep their old values.
    errorCount = a[3].value.ToInt();
    ownerData = a[4].value;
    return result;
}

// `recsOut` is output only: 0 is sent whatever the caller had in it, while params and ownerData
// send their current values. If the server sets 20 records, its handler stores 20 in c[2] and a[2]
// yields it here.
Variant TRemoteAppServer::AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                                        const QString& commandText, Variant& params, Variant& ownerData) {
    auto a = MemberArgs<AppServerContract::AS_GetRecords>(
        Variant(providerName), Variant(count), TDispArg::ByRef(Variant(0)), Variant(options),
        Variant(commandText), TDispArg::ByRef(params), TDispArg::ByRef(ownerData));
    Variant result = Invoke<AppServerContract::AS_GetRecords>(a);
    recsOut = a[2].value.ToInt();
    params = a[5].value;
    ownerData = a[6].value;
    return result;
}

Variant TRemoteAppServer::AS_DataRequest(const QString& providerName, const Variant& data) {
    auto a = MemberArgs<AppServerContract::AS_DataRequest>(Variant(providerName), data);
    return Invoke<AppServerContract::AS_DataRequest>(a);
}

Variant TRemoteAppServer::AS_GetProviderNames() {
    auto a = MemberArgs<AppServerContract::AS_GetProviderNames>();
    return Invoke<AppServerContract::AS_GetProviderNames>(a);
}

Variant TRemoteAppServer::AS_GetParams(const QString& providerName, Variant& ownerData) {
    auto a = MemberArgs<AppServerContract::AS_GetParams>(Variant(providerName), TDispArg::ByRef(ownerData));
    Variant result = Invoke<AppServerContract::AS_GetParams>(a);
    ownerData = a[1].value;
    return result;
}

Variant TRemoteAppServer::AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                                        Variant& ownerData) {
    auto a = MemberArgs<AppServerContract::AS_RowRequest>(Variant(providerName), row, Variant(requestType),
                                                          TDispArg::ByRef(ownerData));
    Variant result = Invoke<AppServerContract::AS_RowRequest>(a);
    ownerData = a[3].value;
    return result;
}

void TRemoteAppServer::AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                                  Variant& ownerData) {
    auto a = MemberArgs<AppServerContract::AS_Execute>(Variant(providerName), Variant(commandText),
                                                       TDispArg::ByRef(params), TDispArg::ByRef(ownerData));
    Invoke<AppServerContract::AS_Execute>(a);
    params = a[2].value;
    ownerData = a[3].value;
}
