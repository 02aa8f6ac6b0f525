/*
 * Owns one RPC server per configured port and passes queries and disconnections on to them.
 * RefreshListeners can be repeated after the settings change, because Open skips ports recorded in
 * m_configured. The client handlers are copied into a server when it opens, so they must be set
 * before that.
 */
#include "QzScktMain.h"

#include "ConnectionList.h"
#include "ListenerSettings.h"
#include "ServerLog.h"

#include <srvcore/SvrIni.h>

// The memory budget and client limits are built here once; a later refresh from other settings
// opens new ports with these same shares.
TSocketListeners::TSocketListeners(TServerHostIni& settings, const TRpcClassRegistry& classes,
                                   const TRpcTlsSettings& tls)
    : m_settings(settings), m_classes(classes), m_tls(tls),
      m_shares{ListenerMemoryBudget(settings), ListenerPeerLimits(settings)} {}

TSocketListeners::~TSocketListeners() {
    Close();
}

void TSocketListeners::RefreshListeners() {
    RefreshListeners(m_settings);
}

void TSocketListeners::RefreshListeners(TServerHostIni& current) {
    // Socket ports go first, so a port in both lists is served as a socket port: with 5001, 5002
    // and HTTP 5002, 5003, only 5003 gets HTTP.
    for (const int port : current.GetSocketPorts())
        Open(current, port, false);
    for (const int port : current.GetHttpPorts())
        Open(current, port, true);
}

void TSocketListeners::Open(TServerHostIni& current, int port, bool http) {
    if (m_configured.contains(port)) return;
    const TServerHostPortSettings portSettings = current.ReadPortSettings(port);
    if (!portSettings.InterceptGUID.isEmpty())
        WriteServerLog(QStringLiteral("QzScktMain: порт %1 обслуживается без перехватчика %2: перехватчики "
                                      "не поддерживаются")
                           .arg(port)
                           .arg(portSettings.InterceptGUID));
    auto server =
        std::make_unique<TRpcSocketServer>(SocketListenerSettings(current, port, m_classes, m_tls, m_shares, http));
    server->onError = [](const QString& error) { WriteServerLog(QStringLiteral("QzScktMain: ") + error); };
    server->onClientConnected = OnClientConnected;
    server->onClientDisconnected = OnClientDisconnected;
    // If this throws, the server is freed and the port stays out of m_configured, so the next
    // refresh tries it again.
    server->Open();
    m_listeners.push_back(std::move(server));
    m_configured << port;
}

QList<quint16> TSocketListeners::Ports() const {
    QList<quint16> ports;
    for (const auto& listener : m_listeners)
        if (!listener->IsHttp()) ports << listener->Port();
    return ports;
}

QList<quint16> TSocketListeners::HttpPorts() const {
    QList<quint16> ports;
    for (const auto& listener : m_listeners)
        if (listener->IsHttp()) ports << listener->Port();
    return ports;
}

std::vector<TRpcClientInfo> TSocketListeners::Clients() const {
    std::vector<TRpcClientInfo> clients;
    for (const auto& listener : m_listeners)
        for (const TRpcClientInfo& client : listener->Clients())
            clients.push_back(client);
    return clients;
}

void TSocketListeners::Disconnect(const TRpcClientInfo& client, const QString& who) {
    WriteServerLog(QStringLiteral("Подключение с адреса %1 (порт %2, с %3) отключено %4")
                       .arg(ClientAddressText(client.peerAddress))
                       .arg(client.localPort)
                       .arg(client.connected.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), who));
    // The local port picks the listener, and the id then picks the client within it.
    for (const auto& listener : m_listeners)
        if (listener->Port() == client.localPort) listener->Disconnect(client.id, SConnectionDroppedText);
}

void TSocketListeners::Close() {
    // Every listener is stopped before the first is destroyed. Clearing m_configured as well lets
    // a later refresh open the same ports again.
    for (const auto& listener : m_listeners)
        listener->Close();
    m_listeners.clear();
    m_configured.clear();
}
