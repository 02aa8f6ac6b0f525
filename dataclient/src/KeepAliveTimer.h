#pragma once
// The keep-alive's timer: ticks on the main thread with the session's period. It runs only in a
// Qt application (a process without one has no event loop to deliver the ticks); whether it is
// meant to run is kept all the same.

#include <QTimer>
#include <functional>

class TKeepAliveTimer {
public:
    explicit TKeepAliveTimer(std::function<void()> tick);

    void Start(int periodMs);
    void Stop();
    bool Active() const noexcept { return m_active; }

private:
    std::function<void()> m_tick;
    QTimer m_timer;
    bool m_active = false;
};
