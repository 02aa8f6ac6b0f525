#pragma once
// What the listener tests share: a plain listener and client on a loopback port, and waiting
// for an event.

#include "rpc/SocketChannel.h"
#include "rpc/SocketServer.h"
#include "support/TestObjects.h"

#include <QElapsedTimer>
#include <QThread>

inline TSocketChannelSettings PlainClient(quint16 port) {
    TSocketChannelSettings c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.tls.plain = true;
    return c;
}

// A plain listener on a free loopback port serving the test classes, every limit out of the
// way; a test lowers the one it is about.
inline TRpcServerSettings PlainServer(bool http = false) {
    using namespace std::chrono_literals;
    TRpcServerSettings s;
    s.address = QHostAddress::LocalHost;
    s.port = 0;
    s.http = http;
    s.tls.plain = true;
    s.classes = &TestClasses();
    s.idleTimeout = 1h;
    s.loginIdleTimeout = 1h;
    s.requestTimeout = 1h;
    return s;
}

// Waits until `done` holds or half a minute passes; whether it holds.
template <class F> bool WaitFor(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QThread::msleep(10);
    return done();
}
