/*
 * Calls a remote object's methods by name over a single connection. Open has to succeed first: it
 * sets the connection and the object together, and Close drops both. The calls check Connected
 * before they send anything, so a client that was never opened or was closed again stays harmless
 * to call.
 */
#include "ServiceControlClient.h"

#include "MonitorSettings.h"

#include <rpc/Dispatch.h>
#include <rpc/RpcConnection.h>
#include <srvcore/SvrTreeInfo.h>
#include <variant/Guid.h>

#include <QBuffer>

TServiceControlClient::TServiceControlClient() = default;

TServiceControlClient::~TServiceControlClient() {
    Close();
}

void TServiceControlClient::Open(const TSocketChannelSettings& channel) {
    Close();
    auto connection = ConnectSocket(channel);
    try {
        m_control = connection->CreateObject(GUIDToString(CLASS_ServiceControl));
    } catch (...) {
        // The new connection is still only a local here, so Close could not reach it; it is closed
        // before the failure goes on to the caller.
        connection->Close();
        throw;
    }
    m_connection = std::move(connection);
}

bool TServiceControlClient::Connected() const {
    return m_connection && m_control && m_connection->IsConnected();
}

void TServiceControlClient::Close() {
    // The remote object is released while its connection is still open, then the connection is
    // closed.
    m_control.reset();
    if (m_connection) m_connection->Close();
    m_connection.reset();
}

void TServiceControlClient::Login(const QString& userName, const QString& password) {
    if (!Connected()) return;
    std::vector<TDispArg> args{TDispArg(Variant(userName)), TDispArg(Variant(password))};
    // Stays -1 when the call raises, so a failed call and a refusing code take the same path
    // below.
    int result = -1;
    QString refusal;
    try {
        result = DispatchCall(*m_control, QStringLiteral("Login"), args).ToInt();
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    args.clear();
    if (result == 0) return;
    // The object keeps the reason of its refusal; the transport's text stands in without it.
    QString reason;
    try {
        reason = LastError();
    } catch (const Exception&) {
        reason.clear(); // the connection is gone: the refusal's own text tells the reason
    }
    // The texts are tried in order: the object's own reason, the caught failure's message, then
    // the bare code.
    if (reason.isEmpty()) reason = refusal;
    if (reason.isEmpty()) reason = QStringLiteral("Вход не выполнен (код %1)").arg(result);
    throw Exception(reason);
}

QString TServiceControlClient::LastError() {
    if (!Connected()) return {};
    std::vector<TDispArg> none;
    return DispatchCall(*m_control, QStringLiteral("LastError"), none, DISPATCH_PROPERTYGET).ToString();
}

void TServiceControlClient::GetServerInfo(TSvrTreeInfo& tree) {
    // Cleared before any check, so old sessions do not survive a closed connection or an answer
    // that is not a byte array.
    tree.Clear();
    if (!Connected()) return;
    std::vector<TDispArg> none;
    const Variant info = DispatchCall(*m_control, QStringLiteral("GetServerInfo"), none);
    if (!info.IsByteArray()) return;
    QByteArray bytes = info.Bytes();
    // QBuffer works on `bytes` itself rather than a copy, so the array has to outlive the stream.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    tree.LoadFromStream(stream);
}

void TServiceControlClient::SystemRefresh() {
    if (!Connected()) return;
    std::vector<TDispArg> none;
    DispatchCall(*m_control, QStringLiteral("SystemRefresh"), none);
}

void TServiceControlClient::DisconnectUser(int rdmid) {
    if (!Connected()) return;
    std::vector<TDispArg> args{TDispArg(Variant(rdmid))};
    DispatchCall(*m_control, QStringLiteral("DisconnectUser"), args);
}
