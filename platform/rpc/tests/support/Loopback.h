#pragma once
// What the listener tests share: a plain client of a loopback port, and waiting for an event.

#include "rpc/SocketChannel.h"

#include <QElapsedTimer>
#include <QThread>

inline TSocketChannelSettings PlainClient(quint16 port) {
    TSocketChannelSettings c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.tls.plain = true;
    return c;
}

// Waits until `done` holds or half a minute passes; whether it holds.
template <class F> bool WaitFor(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QThread::msleep(10);
    return done();
}
