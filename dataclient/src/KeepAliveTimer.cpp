/*
 * Wraps a QTimer whose timeouts call the given function; Start replaces a running period and Stop
 * clears the active flag.
 */
#include "KeepAliveTimer.h"

#include <QCoreApplication>

TKeepAliveTimer::TKeepAliveTimer(std::function<void()> tick) : m_tick(std::move(tick)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_tick(); });
}

void TKeepAliveTimer::Start(int periodMs) {
    m_timer.stop();
    m_active = true;
    if (QCoreApplication::instance()) m_timer.start(periodMs);
}

void TKeepAliveTimer::Stop() {
    m_timer.stop();
    m_active = false;
}
