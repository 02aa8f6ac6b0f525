#pragma once
// The three connections of a client process, one per kind of server description: created on
// first use in the order DCOM, HTTP, socket, and reached by kind through ServerConnection.
//
// Every kind runs over the block channels of the platform with TLS unless a description says
// the channel is plain: a DCOM description reaches its machine's socket listener (port 211
// unless set in code), a socket description its host and port, an HTTP description its address.
// A password given to the HTTP connection is sent to the server and never handed back.

#include "dataclient/DispatchConnection.h"

#include <rpc/HttpChannel.h>
#include <rpc/SocketChannel.h>

#include <QString>

// Starts loading what the first encrypted connection to a server needs (the TLS backend and the
// library under it) on a worker thread of the application's pool, so that a program's start goes
// on meanwhile and its first connection finds them ready. Call once the application object exists.
void PrepareServerConnectionAside();

// The kind of a server description: the number stored in the servers file.
enum TServerConnectionType : int { scDCOM = 0, scWeb = 1, scSocket = 2 };
inline constexpr int ServerConnectionTypeCount = 3;

// The session object of the application server.
inline constexpr char QzServerName[] = "quarvoserver2.QzQuarvoServer2";
inline constexpr TGUID QzServerGUID = TGUID::Parse("{FD9A8275-AA5B-44E0-91FB-81F83C7B0D62}");
inline constexpr int QzDefaultServerPort = 211;

// What every kind carries besides its address: whether TLS is used and which further
// authorities the client trusts.
class TQzChannelConnection : public TDispatchConnection {
public:
    const TRpcTlsSettings& Tls() const noexcept { return m_tls; }
    void SetTls(const TRpcTlsSettings& tls) { m_tls = tls; }

protected:
    TQzChannelConnection();

private:
    TRpcTlsSettings m_tls;
};

class TQzDCOMConnection : public TQzChannelConnection {
public:
    TQzDCOMConnection() = default;

    // The machine of the server object; empty: this machine.
    const QString& ComputerName() const noexcept { return m_computerName; }
    void SetComputerName(const QString& name) { m_computerName = name; }
    quint16 Port() const noexcept { return m_port; }
    void SetPort(quint16 port) { m_port = port; }
    // The channel this connection opens.
    TSocketChannelSettings ChannelSettings() const;

protected:
    std::shared_ptr<TRpcConnection> OpenChannel(const TRpcConnectionOptions& options) override;

private:
    QString m_computerName;
    quint16 m_port = QzDefaultServerPort;
};

class TQzWebConnection : public TQzChannelConnection {
public:
    TQzWebConnection();

    const QString& URL() const noexcept { return m_url; }
    void SetURL(const QString& url) { m_url = url; }
    const QString& UserName() const noexcept { return m_userName; }
    void SetUserName(const QString& name) { m_userName = name; }
    // Write only: the password travels to the server and is never read back.
    void SetPassword(const QString& password) { m_password = password; }
    bool HasPassword() const noexcept { return !m_password.isEmpty(); }
    const QString& Proxy() const noexcept { return m_proxy; }
    void SetProxy(const QString& proxy) { m_proxy = proxy; }
    const QString& ProxyByPass() const noexcept { return m_proxyByPass; }
    void SetProxyByPass(const QString& list) { m_proxyByPass = list; }

protected:
    std::shared_ptr<TRpcConnection> OpenChannel(const TRpcConnectionOptions& options) override;

private:
    QString m_url;
    QString m_userName;
    QString m_password;
    QString m_proxy;
    QString m_proxyByPass;
};

class TQzSocketConnection : public TQzChannelConnection {
public:
    TQzSocketConnection() = default;

    const QString& Host() const noexcept { return m_host; }
    void SetHost(const QString& host) { m_host = host; }
    int Port() const noexcept { return m_port; }
    void SetPort(int port) { m_port = port; }
    // The channel this connection opens; a port outside 1-65535 raises EDBClientError.
    TSocketChannelSettings ChannelSettings() const;

protected:
    // No callbacks: the client lends the server no objects.
    std::shared_ptr<TRpcConnection> OpenChannel(const TRpcConnectionOptions& options) override;

private:
    QString m_host;
    int m_port = QzDefaultServerPort;
};

// This machine's whole host name (the default host of a socket description).
QString LocalComputerName();

// The process-wide connection of that kind; EDBClientError for a number outside 0-2.
TQzChannelConnection& ServerConnection(int kind);
TQzDCOMConnection& DCOMConnection();
TQzWebConnection& WebConnection();
TQzSocketConnection& SocketConnection();
// Closes the three connections (at the end of the process or of the Qt application).
void CloseServerConnections();
