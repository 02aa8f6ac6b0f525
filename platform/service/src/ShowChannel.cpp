/*
 * Passes one fixed request from a second start to the running instance over a local socket. On the
 * listening side Accept ties each connection to Read, which runs the callback and answers; this is
 * driven by signals and needs a running event loop. The asking side blocks through connecting,
 * writing and reading in turn, and needs no loop.
 */
#include "service/ShowChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

QString InstanceShowSocketName(const QString& instanceName, const QString& runtimeFolder) {
    return QDir(runtimeFolder).filePath(instanceName + QStringLiteral(".show"));
}

TInstanceShowListener::TInstanceShowListener(std::function<void()> show, QObject* parent)
    : QObject(parent), m_show(std::move(show)), m_server(new QLocalServer(this)) {
    // Set before Listen, because the access option is applied when the socket is created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TInstanceShowListener::Accept);
}

TInstanceShowListener::~TInstanceShowListener() {
    m_server->close();
}

bool TInstanceShowListener::Listen(const QString& name, QString& reason) {
    QLocalServer::removeServer(name);
    if (m_server->listen(name)) return true;
    reason = m_server->errorString();
    return false;
}

void TInstanceShowListener::Accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The socket deletes itself once the connection ends, whichever side closes it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // Data may have arrived before readyRead was connected, and no signal would come for it.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

void TInstanceShowListener::Read(QLocalSocket* socket) {
    // The request is one short line; a peer that sends more, or something else, is cut off.
    if (socket->bytesAvailable() < ShowRequest.size()) return;
    const QByteArray request = socket->read(ShowRequest.size());
    if (request != ShowRequest) {
        socket->abort();
        return;
    }
    m_show();
    socket->write(ShowAnswer);
    // Closes only after the pending answer has been written, unlike abort above.
    socket->disconnectFromServer();
}

bool AskRunningInstanceToShow(const QString& name, int timeoutMs, QString& reason) {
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
    QByteArray answer;
    while (answer.size() < ShowAnswer.size()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            reason = socket.errorString();
            return false;
        }
        // The answer may come in pieces; only the bytes still missing are read.
        answer += socket.read(ShowAnswer.size() - answer.size());
    }
    if (answer == ShowAnswer) return true;
    reason = QStringLiteral("неожиданный ответ запущенной программы");
    return false;
}
