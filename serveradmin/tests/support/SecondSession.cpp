/*
 * Opens a second login on the server that the process's own connection points at, by copying that
 * connection's address, TLS setting and server identity into a new one. The client is built on the
 * new connection's dispatch interface, so the line is configured and marked connected first and is
 * closed last. Lock, Unlock and Call then go by method name through that interface.
 */
#include "support/SecondSession.h"

#include "support/SessionClient.h"

#include <dataclient/QzDBClient.h>
#include <dataclient/ServerConnections.h>
#include <rpc/Dispatch.h>

#include <stdexcept>

TSecondSession::TSecondSession(const QString& user, const QString& password)
    : m_line(std::make_unique<TQzSocketConnection>()) {
    const TQzSocketConnection& own = SocketConnection();
    m_line->SetHost(own.Host());
    m_line->SetPort(own.Port());
    m_line->SetTls(own.Tls());
    m_line->SetServerName(own.ServerName());
    m_line->SetServerGUID(own.ServerGUID());
    m_line->SetCallTimeoutMs(300000);
    m_line->SetConnected(true);
    m_client = std::make_unique<SessionClient>(m_line->AppServer().ToInterface<IDispatch>());
    // Zero means success. A throw here skips the destructor body, and the members are then
    // released in reverse order, the client before the line.
    if (m_client->Login(user, password) != 0)
        throw std::runtime_error("login refused: " + m_client->LastError().toStdString());
}

TSecondSession::~TSecondSession() {
    m_client.reset();
    m_line->Close();
}

bool TSecondSession::LockObject(const QString& name, int state) {
    // The third argument is passed by reference for the server to fill; its text is not read here.
    std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(state)), TDispArg::ByRef(Variant(QString()))};
    return DispatchCall(m_client->Server(), QStringLiteral("LockObject"), args).ToBool();
}

QString TSecondSession::Call(const QString& method, const QStringList& args) {
    std::vector<TDispArg> values;
    for (const QString& arg : args)
        values.emplace_back(Variant(arg));
    const Variant answer = DispatchCall(m_client->Server(), method, values);
    return answer.IsEmptyOrNull() ? QString() : answer.ToString();
}

bool TSecondSession::Lock(const QString& name) {
    return LockObject(name, QzDBClient::lsLock);
}

bool TSecondSession::Unlock(const QString& name) {
    return LockObject(name, QzDBClient::lsUnlock);
}
