/*
 * Brings signals into the Qt event loop through a pipe. The handler stores the number in
 * LastSignal and writes a wake-up byte; the notifier then calls ReadPipe, which emits the signal
 * from ordinary code. The handler can reach only globals, hence one watcher at a time, with WakeFd
 * telling whether one exists.
 */
#include "service/TerminationWatcher.h"

#include "service/ServiceError.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int WatchedSignals[] = {SIGTERM, SIGINT};

// The write end of the pipe of the one watcher (-1 without one), and the last signal that came.
volatile std::sig_atomic_t WakeFd = -1;
volatile std::sig_atomic_t LastSignal = 0;

extern "C" void OnTerminationSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    LastSignal = signal;
    const unsigned char number = 1;
    if (WakeFd >= 0) [[maybe_unused]]
        const ssize_t n = ::write(WakeFd, &number, 1);
    errno = saved;
}

} // namespace

TTerminationWatcher::TTerminationWatcher(QObject* parent) : QObject(parent) {
    if (WakeFd >= 0) throw EServiceError(QStringLiteral("Обработчик сигналов завершения уже установлен"));
    // Non-blocking at both ends: a full pipe cannot stall the handler, and ReadPipe's loop ends
    // when the pipe is empty.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EServiceError(QStringLiteral("Не удается создать канал для сигналов: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TTerminationWatcher::ReadPipe);
    // Both globals are set before the handler is installed, so the first signal already finds them
    // ready.
    LastSignal = 0;
    WakeFd = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : WatchedSignals)
        ::sigaction(signal, &action, nullptr);
}

TTerminationWatcher::~TTerminationWatcher() {
    // The handler is taken off first, then the notifier, and the descriptors both used are closed
    // last.
    for (const int signal : WatchedSignals)
        std::signal(signal, SIG_DFL);
    WakeFd = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

int TTerminationWatcher::Signal() const noexcept {
    return LastSignal;
}

void TTerminationWatcher::ReadPipe() {
    unsigned char wake = 0;
    bool woken = false;
    // Empties the pipe, so signals that came close together give one emission: SIGTERM followed by
    // SIGINT reports SIGINT.
    while (::read(m_pipe[0], &wake, 1) == 1)
        woken = true;
    if (woken) Q_EMIT TerminationRequested(Signal());
}
