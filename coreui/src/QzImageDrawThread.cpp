/*
 * Calls a drawing callback at timer intervals from the event loop; it starts no thread of its own.
 * Resume and Suspend start and stop the timer, while Terminate is final, so a later Resume does
 * nothing.
 */
#include "coreui/QzImageDrawThread.h"

TQzImageDrawThread::TQzImageDrawThread(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TQzImageDrawThread::Step);
}

void TQzImageDrawThread::SetInterval(int value) {
    m_timer.setInterval(std::max(0, value));
}

void TQzImageDrawThread::SetOnDraw(TDrawEvent callback, QObject* target) {
    m_onDraw = std::move(callback);
    m_target = target;
}

void TQzImageDrawThread::Resume() {
    if (!m_terminated) m_timer.start();
}

void TQzImageDrawThread::Suspend() {
    m_timer.stop();
}

void TQzImageDrawThread::Terminate() {
    m_terminated = true;
    m_timer.stop();
}

void TQzImageDrawThread::Step() {
    if (m_terminated || !m_onDraw) return;
    try {
        m_onDraw(this);
    } catch (...) {
        // An exception must not escape into Qt's event loop.
        Terminate();
    }
}
