#pragma once
// A loopback port nobody listens on any more: a server description that cannot be reached.

#include <QHostAddress>
#include <QTcpServer>

inline quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
