#pragma once
// A connection to the application server's session object: opened over one of the block
// channels, it creates the object named by ServerGUID (or ServerName when it has none) and
// keeps it while the connection lasts. The object is reached late-bound (AppServer) or through
// the provider calls (GetServer).
//
// Used on the thread that opened it (the client's main thread).

#include <dataset/AppServer.h>
#include <rpc/RpcConnection.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <memory>

class TDispatchConnection {
public:
    virtual ~TDispatchConnection();
    TDispatchConnection(const TDispatchConnection&) = delete;
    TDispatchConnection& operator=(const TDispatchConnection&) = delete;

    const QString& ServerName() const noexcept { return m_serverName; }
    void SetServerName(const QString& name) { m_serverName = name; }
    const TGUID& ServerGUID() const noexcept { return m_serverGUID; }
    void SetServerGUID(const TGUID& guid) { m_serverGUID = guid; }
    // How long a call waits for the server's answer (0 or less: without limit).
    int CallTimeoutMs() const noexcept { return m_callTimeoutMs; }
    void SetCallTimeoutMs(int ms) noexcept { m_callTimeoutMs = ms; }

    // Open while the channel is up and the session object exists; a channel that broke reports
    // false.
    bool Connected() const;
    // Whether the server said it ended the session of this connection (told unasked, or as the
    // answer to a call); looks at what the channel received meanwhile, without waiting.
    bool EndedByServer();
    // The reason the server gave for it; empty when it gave none or did not end the session.
    QString EndReason() const;
    // True opens the channel and creates the session object (ERpcConnectionError, ERpcError on
    // failure, the connection then stays closed); false lets the object go and closes the channel.
    void SetConnected(bool value);
    void Close() { SetConnected(false); }

    // While set, the connection opens this channel in place of its own: tests reach a server
    // object of their own process through the in-process channel.
    using TChannelOpener = std::function<std::shared_ptr<TRpcConnection>(const TRpcConnectionOptions&)>;
    void SetChannelOpener(TChannelOpener opener) { m_opener = std::move(opener); }

    // The session object as a dispatch variant; Null while not connected.
    Variant AppServer() const;
    // The provider calls of the session object; nullptr while not connected.
    std::shared_ptr<IAppServer> GetServer() const;

protected:
    TDispatchConnection();
    // Opens the channel of this kind from the connection's settings.
    virtual std::shared_ptr<TRpcConnection> OpenChannel(const TRpcConnectionOptions& options) = 0;

private:
    QString m_serverName;
    TGUID m_serverGUID;
    int m_callTimeoutMs = 30000;
    TChannelOpener m_opener;
    std::shared_ptr<TRpcConnection> m_channel;
    std::shared_ptr<IDispatch> m_server;
};
