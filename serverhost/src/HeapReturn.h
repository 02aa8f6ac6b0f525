#pragma once
// The program's own heap policy (no library of the server changes the C library's allocator
// settings; this is ServerHost's choice, stated in README).
//
// While clients come and stay, the C library is told to keep what a read frees for the next one
// (a provider fetch of a large table frees as much memory as the next fetch takes again), up to
// 64 MiB in the heap of every thread that served a client. After a crowd of clients has gone the
// server would stay at the size it had with them. So when the sessions fall to three quarters of
// the most there were since memory was last handed back (a crowd leaving, not one client
// replacing another), freed memory goes back to the system: the leaving sessions' own frees trim
// their heaps as they go, and what they freed inside the heaps is returned at each interval in
// which sessions left. After a quiet interval in which none left, what the crowd's threads and
// connections freed after their sessions is returned once more, and keeping resumes.
//
//   state        event                                  then
//   keeping      a session leaves, sessions <= 3/4 peak handing back (hand back now; peak := sessions)
//   keeping      a session leaves, more remain          keeping
//   handing back an interval in which sessions left     handing back (hand back what they freed)
//   handing back an interval in which none left         keeping (hand back; keep; peak := sessions)
//
// Nothing happens unless the program started it: a process (a test, another program) that never
// asked for the keeping limits is not given others.

#include <functional>
#include <mutex>

class THeapReturn {
public:
    // What the policy does to the allocator; each answers whether the C library took it.
    struct TActions {
        std::function<bool()> keep;     // keep freed memory for reuse
        std::function<bool()> handBack; // return freed memory and trim as frees come
    };
    // The C library's own actions unless given.
    explicit THeapReturn(TActions actions = {});

    // Keeps freed memory and turns the policy on; false when the C library refused (the
    // process then runs with its defaults and the policy stays off).
    bool Start();
    bool Started() const;

    // A session came or left; `sessions` is how many there are now. A leaving session's memory
    // is freed after this, on its thread.
    void SessionCame(int sessions);
    void SessionLeft(int sessions);
    // One interval has passed (the shared object's timer). Whether memory is being handed back.
    bool Tick();
    bool HandingBack() const;

private:
    void Failed(const char* what) const;

    TActions m_actions;
    mutable std::mutex m_lock; // guards everything below
    bool m_started = false;
    bool m_handingBack = false;
    int m_sessions = 0;
    int m_peak = 0;     // the most sessions since memory was last handed back
    int m_leftNow = 0;  // sessions that left in the current interval
};

// The process's policy.
THeapReturn& HeapReturn();

// Bounds the heaps the C library gives threads to `arenas` (0: its own choice). Called before any
// thread starts: a thread keeps the heap it was first given. With a heap per serving thread, what
// a crowd of clients freed stays scattered over dozens of heaps after it left, and how much of it
// goes back to the system varies from one crowd to the next. A MALLOC_ARENA_MAX in the
// environment is the operator's choice and stays. False when the C library refused the bound.
bool LimitHeapArenas(int arenas);
