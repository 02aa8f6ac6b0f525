#pragma once
// The pace-maker of moving pictures: every Interval milliseconds it hands one draw step to the
// main thread. The steps come from a timer of the main thread's event loop rather than from a
// sleeping worker thread that synchronises with it: the pace and the thread the drawing runs on
// are the same, and there is no worker to wait for when the picture goes away (a worker blocked
// in a synchronised call while the main thread waits for it would never end).

#include <QObject>
#include <QTimer>
#include <functional>

class TQzImageDrawThread : public QObject {
    Q_OBJECT
public:
    using TDrawEvent = std::function<void(TQzImageDrawThread* sender)>;

    // Created suspended: nothing runs before Resume.
    explicit TQzImageDrawThread(QObject* parent = nullptr);

    // Milliseconds between two steps.
    int Interval() const { return m_timer.interval(); }
    void SetInterval(int value);

    // The step and the object it draws; a cleared callback makes each step do nothing.
    void SetOnDraw(TDrawEvent callback, QObject* target);
    QObject* Target() const { return m_target; }

    void Resume();
    void Suspend();
    bool Suspended() const { return !m_timer.isActive(); }
    // Ends the steps for good: Resume does nothing afterwards.
    void Terminate();
    bool Terminated() const { return m_terminated; }

private:
    // Runs the callback; an exception out of it ends the steps.
    void Step();

    QTimer m_timer;
    TDrawEvent m_onDraw;
    QObject* m_target = nullptr;
    bool m_terminated = false;
};
