#pragma once
// Unit QzScktMain: the server's own listeners (the listener list of the connections window).
// Every port of the "Socket Server" settings gets one, configured as ListenerSettings.h says:
// its thread cache and client time-out, the server's limits on clients (in all and per client
// address, shared by every listener), and whether clients may create only the classes marked for
// the socket transport (RegisteredOnly). Every port of HttpPorts gets a listener of the HTTP
// channel with the same settings and limits. Clients are served each on a thread of its own and
// reach the session objects of the class registry; the listeners speak TLS (HTTPS) as
// ServerTls.h sets up.
//
// Interceptors do not exist on this system, so a port with an InterceptGUID is served without
// one and the log says so.

#include "ListenerSettings.h"

#include <rpc/SocketServer.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TServerHostIni;

inline const QString SConnectionDroppedText = QStringLiteral("Соединение разорвано администратором сервера");

class TSocketListeners {
public:
    TSocketListeners(TServerHostIni& settings, const TRpcClassRegistry& classes, const TRpcTlsSettings& tls);
    // Closes every listener.
    ~TSocketListeners();
    TSocketListeners(const TSocketListeners&) = delete;
    TSocketListeners& operator=(const TSocketListeners&) = delete;

    // Opens a listener for every listed port, of Ports and of HttpPorts, that has none yet (a
    // port listed twice is opened once; a port already opened is not opened again when the list
    // is read anew). A port that cannot be opened raises ERpcError "Error opening port %d with
    // error: %s"; a list entry that is no port number raises EConvertError. Listeners opened
    // before the failure stay open.
    void RefreshListeners();
    // The same over the ports of `current`: the settings file as it reads now.
    void RefreshListeners(TServerHostIni& current);
    // The ports listened on, in the order they were opened: of the socket channel, of HTTP.
    QList<quint16> Ports() const;
    QList<quint16> HttpPorts() const;
    // The connected clients of every listener.
    std::vector<TRpcClientInfo> Clients() const;
    // Ends a client's connection (its listener is the one on the client's local port); its
    // thread notices within a quarter of a second. The sessions it carries end, their client is
    // told SConnectionDroppedText as for any ended session, and the log says who dropped it
    // (`who`, as WhoAdministers names him).
    void Disconnect(const TRpcClientInfo& client, const QString& who);
    // Stops every listener: its clients are disconnected and their threads waited for.
    void Close();

    // Told on the client's own thread when its connection is made and when it has ended; set
    // before RefreshListeners. Whatever they reach must outlive Close.
    std::function<void(const TRpcClientInfo&)> OnClientConnected;
    std::function<void(const TRpcClientInfo&)> OnClientDisconnected;

private:
    void Open(TServerHostIni& current, int port, bool http);

    TServerHostIni& m_settings;
    const TRpcClassRegistry& m_classes;
    TRpcTlsSettings m_tls;
    TListenerShares m_shares; // shared by every listener
    std::vector<std::unique_ptr<TRpcSocketServer>> m_listeners;
    QList<int> m_configured; // the listed port of each listener, in the same order
};
