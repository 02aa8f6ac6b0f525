#include "dataclient/ServerConnections.h"

#include "dataclient/DBClientErrors.h"

#include <corelib/AppEndRoutine.h>

#include <QHostInfo>
#include <QThreadPool>
#include <QUrl>
#include <memory>

// The whole host name: the short form of the base library is cut to 15 characters and may name
// no machine at all.
QString LocalComputerName() {
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

namespace {

struct TConnections {
    TQzDCOMConnection dcom;
    TQzWebConnection web;
    TQzSocketConnection socket;
};

TConnections& Connections() {
    static TConnections connections;
    return connections;
}

// The HTTP channel lives in the Qt application's event machinery: close the connections before
// the application object goes. The owner of the routine is made after the connections, so that at
// an unload it closes them before they are destroyed.
void CloseWhenTheApplicationEnds() {
    Connections();
    static TAppEndRoutine closeAtEnd(CloseServerConnections);
    closeAtEnd.Register();
}

} // namespace

void PrepareServerConnectionAside() {
    // The application waits for its pool's work as it ends: nothing is left half loaded.
    QThreadPool::globalInstance()->start([] { PrepareClientTls(); });
}

TQzChannelConnection::TQzChannelConnection() {
    SetServerName(QString::fromLatin1(QzServerName));
    SetServerGUID(QzServerGUID);
}

TSocketChannelSettings TQzDCOMConnection::ChannelSettings() const {
    TSocketChannelSettings s;
    s.host = m_computerName.isEmpty() ? QStringLiteral("localhost") : m_computerName;
    s.port = m_port;
    s.tls = Tls();
    return s;
}

std::shared_ptr<TRpcConnection> TQzDCOMConnection::OpenChannel(const TRpcConnectionOptions& options) {
    CloseWhenTheApplicationEnds();
    return ConnectSocket(ChannelSettings(), options);
}

TQzWebConnection::TQzWebConnection() : m_url(QStringLiteral("https://localhost/scripts/httpsrvr.dll")) {}

std::shared_ptr<TRpcConnection> TQzWebConnection::OpenChannel(const TRpcConnectionOptions& options) {
    THttpChannelSettings s;
    s.url = QUrl(m_url, QUrl::StrictMode);
    // A password belongs in its own setting, never in an address that errors and logs show.
    if (!s.url.isValid() || !s.url.password().isEmpty())
        throw EDBClientError(
            QStringLiteral("Неверный адрес сервера: \"%1\"")
                .arg(s.url.isValid() ? s.url.toDisplayString(QUrl::RemoveUserInfo) : QStringLiteral("?")));
    s.userName = m_userName;
    s.password = m_password;
    s.proxy = m_proxy;
    s.proxyBypass = m_proxyByPass;
    s.tls = Tls();
    CloseWhenTheApplicationEnds();
    return ConnectHttp(s, options);
}

TSocketChannelSettings TQzSocketConnection::ChannelSettings() const {
    if (m_port < 1 || m_port > 65535)
        throw EDBClientError(QStringLiteral("Неверный порт сервера: %1").arg(m_port));
    TSocketChannelSettings s;
    s.host = m_host.isEmpty() ? LocalComputerName() : m_host;
    s.port = quint16(m_port);
    s.tls = Tls();
    return s;
}

std::shared_ptr<TRpcConnection> TQzSocketConnection::OpenChannel(const TRpcConnectionOptions& options) {
    CloseWhenTheApplicationEnds();
    return ConnectSocket(ChannelSettings(), options);
}

TQzChannelConnection& ServerConnection(int kind) {
    switch (kind) {
    case scDCOM:
        return Connections().dcom;
    case scWeb:
        return Connections().web;
    case scSocket:
        return Connections().socket;
    default:
        throw EDBClientError(QStringLiteral("Неизвестный тип подключения к серверу: %1").arg(kind));
    }
}

TQzDCOMConnection& DCOMConnection() {
    return Connections().dcom;
}

TQzWebConnection& WebConnection() {
    return Connections().web;
}

TQzSocketConnection& SocketConnection() {
    return Connections().socket;
}

void CloseServerConnections() {
    for (int kind = 0; kind < ServerConnectionTypeCount; ++kind) {
        try {
            ServerConnection(kind).Close();
        } catch (const std::exception&) {
            // Closing goes on with the next connection.
        }
    }
}
