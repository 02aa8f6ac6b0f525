#pragma once
// How a thread that serves an idle client sleeps: until its client sends, its own deadline comes,
// or something it must look at changed (the listener closes, the client is disconnected from the
// server's side, the server ended a session). Such changes raise the current wake signal, which
// stays raised, and put a fresh one in its place; a thread takes the current signal before it
// looks at its flags, so a change made after that look still wakes it.

#include <cstdint>
#include <memory>

class QSslSocket;

namespace rpcwake {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // -1 when the system gave no descriptor: the waits then end after a short slice.
    int Descriptor() const noexcept { return m_descriptor; }
    void Raise();

private:
    int m_descriptor = -1;
};

// The signal the next change raises.
std::shared_ptr<WakeSignal> Current();
// Raises the current signal: every thread waiting on it wakes.
void WakeAll();
// How many times WakeAll was called: a look that saw this number need not be repeated until it
// changes.
std::uint64_t Generation();
// Waits up to `waitMs` for bytes (or the end) on the socket, or for `signal`; whether the socket
// has something to read now, or bytes of its own still to send (the caller serves it either way).
bool WaitReadable(QSslSocket& socket, const WakeSignal& signal, int waitMs);

} // namespace rpcwake
