/*
 * Keeps one shared group of client data sets and moves security tables to and from the server.
 * ProfileData makes the shared object on first use and FreeProfileData drops it, while the load
 * and send functions call the server through the current broker connection.
 */
#include "serveradmin/dmProfile.h"

#include <coreui/QzDialogs.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

namespace {

std::unique_ptr<TProfileData>& Instance() {
    static std::unique_ptr<TProfileData> data;
    return data;
}

} // namespace

TProfileData::TProfileData()
    : m_users(std::make_unique<TQzClientDataSet>()), m_userRoles(std::make_unique<TQzClientDataSet>()),
      m_enterprises(std::make_unique<TQzClientDataSet>()), m_roles(std::make_unique<TQzClientDataSet>()),
      m_contents(std::make_unique<TQzClientDataSet>()) {}

// Defined here because the unique_ptr members need the complete TQzClientDataSet type to delete
// it.
TProfileData::~TProfileData() = default;

TProfileData& ProfileData() {
    if (!Instance()) Instance() = std::make_unique<TProfileData>();
    return *Instance();
}

// References obtained from ProfileData dangle after this; the next ProfileData call builds a new
// object with new data sets.
void FreeProfileData() {
    Instance().reset();
}

namespace {

// Throws when there is no broker or no server interface, so callers may dereference the result
// without a test.
std::shared_ptr<IDispatch> Server() {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    auto server = broker ? broker->GetAppServer().ToInterface<IDispatch>() : nullptr;
    if (!server) throw Exception(QStringLiteral("Эта операция требует подключения к серверу."));
    return server;
}

} // namespace

Variant LoadSecurityTable(int kind, int subType) {
    return CallMemberOf<QzSession::GetSecurityData>(*Server(), TDispArg(Variant(kind)),
                                                    TDispArg(Variant(subType)));
}

void SendSecurityTable(int kind, int subType, const Variant& data) {
    CallMemberOf<QzSession::SetSecurityData>(*Server(), TDispArg(Variant(kind)), TDispArg(Variant(subType)),
                                             TDispArg(data));
}

// Reports a missing connection to the user and returns false, where Server throws.
bool CheckConnected() {
    if (IsGlobalAppServerConnected()) return true;
    ErrorMsg(QStringLiteral("Эта операция требует подключения к серверу."));
    return false;
}
