#pragma once
// SIGTERM and SIGINT as a Qt signal on the thread of the watcher's event loop: the handler only
// writes the signal's number into a pipe, which a socket notifier reads. A signal that came
// before the event loop ran is kept (Requested), so a program can end without entering it.
// One watcher at a time per process; its destruction gives the signals their default action
// back.

#include <QObject>
#include <memory>

class QSocketNotifier;

class TTerminationWatcher : public QObject {
    Q_OBJECT

public:
    explicit TTerminationWatcher(QObject* parent = nullptr);
    ~TTerminationWatcher() override;

    // Whether a signal came since the watcher was made, and the last one (0: none).
    bool Requested() const noexcept { return Signal() != 0; }
    int Signal() const noexcept;

Q_SIGNALS:
    void TerminationRequested(int signal);

private:
    void ReadPipe();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
