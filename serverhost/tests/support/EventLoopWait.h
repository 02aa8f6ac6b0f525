#pragma once
// Runs the event loop of the test's thread until a condition holds: the way a test waits for a
// server's thread, a socket or a window to do its part.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// Whether `done` came to hold within `boundMs` (a bound against a hang, not a measure of time).
inline bool WaitFor(const std::function<bool()>& done, int boundMs = 60000) {
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
