/*
 * Carries one fixed request and one fixed answer over a named local socket, so that another
 * process can have a callback run in this one. The listener works from Qt signals and needs an
 * event loop, while the asking side blocks in timed waits.
 */
#include "ServerShowChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

QString ServerShowSocketName(const QString& instanceName, const QString& runtimeFolder) {
    return QDir(runtimeFolder).filePath(instanceName + QStringLiteral(".show"));
}

TServerShowListener::TServerShowListener(std::function<void()> show, QObject* parent)
    : QObject(parent), m_show(std::move(show)), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TServerShowListener::Accept);
}

TServerShowListener::~TServerShowListener() {
    m_server->close();
}

bool TServerShowListener::Listen(const QString& name, QString& reason) {
    // On Unix a socket file left by a crashed process would make listen() fail. The name is
    // removed even if another listener holds it, so the caller must be the only instance.
    QLocalServer::removeServer(name);
    if (m_server->listen(name)) return true;
    reason = m_server->errorString();
    return false;
}

void TServerShowListener::Accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // Bytes that came before readyRead was connected would raise no further signal by
        // themselves.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

void TServerShowListener::Read(QLocalSocket* socket) {
    // The request is one short line; a peer that sends more, or something else, is cut off.
    if (socket->bytesAvailable() < ShowRequest.size()) return;
    const QByteArray request = socket->read(ShowRequest.size());
    if (request != ShowRequest) {
        socket->abort();
        return;
    }
    // The callback runs before the answer is sent, so an answer means that it has returned.
    m_show();
    socket->write(ShowAnswer);
    socket->disconnectFromServer();
}

bool AskRunningServerToShow(const QString& name, int timeoutMs, QString& reason) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) {
        reason = socket.errorString();
        return false;
    }
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        reason = socket.errorString();
        return false;
    }
    // The answer may come in pieces: with 2 of 5 bytes here, the next read takes at most 3. Each
    // wait gets the full timeoutMs.
    QByteArray answer;
    while (answer.size() < ShowAnswer.size()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            reason = socket.errorString();
            return false;
        }
        answer += socket.read(ShowAnswer.size() - answer.size());
    }
    if (answer == ShowAnswer) return true;
    reason = QStringLiteral("неожиданный ответ сервера");
    return false;
}
