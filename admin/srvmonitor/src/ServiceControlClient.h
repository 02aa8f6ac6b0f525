#pragma once
// The remote server control's side of the server's control object: one socket connection to it
// (MonitorSettings.h says where), the object created by its class GUID, and its calls by name.
// Every call but Open raises the server's or the transport's failure; a call on a closed
// connection does nothing (GetServerInfo answers an empty tree).

#include <rpc/SocketChannel.h>

#include <QByteArray>
#include <QString>
#include <memory>

class IDispatch;
class TRpcConnection;
class TSvrTreeInfo;

class TServiceControlClient {
public:
    TServiceControlClient();
    ~TServiceControlClient();
    TServiceControlClient(const TServiceControlClient&) = delete;
    TServiceControlClient& operator=(const TServiceControlClient&) = delete;

    // Connects and creates the control object; raises with the reason, the connection closed.
    void Open(const TSocketChannelSettings& channel);
    bool Connected() const;
    void Close();

    // The object's Login: raises the server's refusal (its LastError where it has one).
    void Login(const QString& userName, const QString& password);
    QString LastError();
    // The sessions and their parameters.
    void GetServerInfo(TSvrTreeInfo& tree);
    // The server re-reads its stores.
    void SystemRefresh();
    void DisconnectUser(int rdmid);

private:
    std::shared_ptr<TRpcConnection> m_connection;
    std::shared_ptr<IDispatch> m_control;
};
