#include "ServingWake.h"

#include "rpc/SocketServer.h"

#include <QSslSocket>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace rpcwake {

namespace {

// The longest wait without a wake signal to end it.
constexpr int kWaitWithoutSignalMs = 250;

std::mutex CurrentLock; // guards CurrentSignal
std::shared_ptr<WakeSignal> CurrentSignal;
std::atomic<std::uint64_t> Raised{0};

} // namespace

WakeSignal::WakeSignal() : m_descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

void WakeSignal::Raise() {
    if (m_descriptor < 0) return;
    const std::uint64_t one = 1;
    // A full counter is raised already: nothing is lost when the write is refused.
    [[maybe_unused]] const auto written = ::write(m_descriptor, &one, sizeof one);
}

std::shared_ptr<WakeSignal> Current() {
    std::lock_guard lock(CurrentLock);
    if (!CurrentSignal) CurrentSignal = std::make_shared<WakeSignal>();
    return CurrentSignal;
}

void WakeAll() {
    std::shared_ptr<WakeSignal> raised;
    {
        std::lock_guard lock(CurrentLock);
        raised = std::exchange(CurrentSignal, std::make_shared<WakeSignal>());
        ++Raised;
    }
    if (raised) raised->Raise();
}

std::uint64_t Generation() {
    return Raised;
}

bool WaitReadable(QSslSocket& socket, const WakeSignal& signal, int waitMs) {
    // Bytes still to send go out only while the socket is served: a large answer would otherwise
    // trickle out one look at a time.
    if (socket.bytesAvailable() > 0 || socket.bytesToWrite() > 0 || socket.encryptedBytesToWrite() > 0)
        return true;
    if (signal.Descriptor() < 0) waitMs = std::min(waitMs, kWaitWithoutSignalMs);
    pollfd waits[] = {{int(socket.socketDescriptor()), POLLIN, 0}, {signal.Descriptor(), POLLIN, 0}};
    int ready = 0;
    do {
        ready = ::poll(waits, 2, std::max(waitMs, 0));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && waits[0].revents != 0;
}

} // namespace rpcwake

void WakeRpcServing() {
    rpcwake::WakeAll();
}
