/*
 * Holds one channel to the application server and the server object created over it, opening and
 * closing them as a pair. SetConnected does the work, and the other calls answer empty or null
 * without a connection.
 */
#include "dataclient/DispatchConnection.h"

#include <rpc/AppServerDispatch.h>

TDispatchConnection::TDispatchConnection() = default;

TDispatchConnection::~TDispatchConnection() {
    try {
        SetConnected(false);
    } catch (const std::exception&) {
        // A channel that fails while closing is gone all the same.
    }
}

bool TDispatchConnection::Connected() const {
    return m_channel && m_server && m_channel->IsConnected();
}

void TDispatchConnection::SetConnected(bool value) {
    if (value) {
        if (Connected()) return;
        SetConnected(false);
        TRpcConnectionOptions options;
        options.callTimeoutMs = m_callTimeoutMs;
        auto channel = m_opener ? m_opener(options) : OpenChannel(options);
        try {
            // A server GUID takes precedence over the server name.
            const QString name = m_serverGUID == TGUID{} ? m_serverName : GUIDToString(m_serverGUID);
            m_server = channel->CreateObject(name);
        } catch (...) {
            // The members are still empty here, so a failed creation leaves the object
            // disconnected.
            channel->Close();
            throw;
        }
        m_channel = std::move(channel);
        return;
    }
    // The members are emptied before Close(), so an exception from it can't leave a half-open
    // connection behind.
    auto channel = std::move(m_channel);
    m_channel.reset();
    // The proxy goes first, so that its release rides out before the channel closes.
    m_server.reset();
    if (channel) channel->Close();
}

bool TDispatchConnection::EndedByServer() {
    return m_channel && m_channel->EndedByServer();
}

QString TDispatchConnection::EndReason() const {
    return m_channel ? m_channel->EndReason() : QString();
}

Variant TDispatchConnection::AppServer() const {
    if (!Connected()) return Variant::Null();
    return Variant::FromInterface(m_server, varDispatch);
}

std::shared_ptr<IAppServer> TDispatchConnection::GetServer() const {
    if (!Connected()) return nullptr;
    return std::make_shared<TRemoteAppServer>(m_server);
}
