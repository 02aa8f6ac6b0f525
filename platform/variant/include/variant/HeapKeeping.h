#pragma once
// When a client program's heap gives back what it keeps: the program sets how much its heap keeps
// (its own choice, as ServerHost has its own; no library changes the C library's settings), and
// this hands it back to the system once it is no longer wanted. Freed memory at the top of the
// heap is written again by the next allocations without a fault per page while work comes; once
// an interval has passed that was quiet (no read made texts, TextBlocksMade, and the memory in use
// stayed within QuietChange of what it was: no form opened or closed, no report made), what is
// kept goes back to the system, once, and keeping goes on for what comes after.
//
//   state    at an interval's end    then
//   kept     busy                    kept
//   kept     quiet                   handed back (hand back now)
//   handed   quiet                   handed back (nothing to do)
//   handed   busy                    kept
//
// Nothing happens unless the program started it.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>

class QObject;

class THeapKeeping {
public:
    // What the policy does to the allocator; handBack answers whether the C library took it.
    struct TActions {
        std::function<bool()> handBack;       // return what is kept to the system
        std::function<std::size_t()> inUse;   // the bytes the program has from the heap
        std::function<std::uint64_t()> reads; // grows with every read's memory (TextBlocksMade)
    };
    // A change of the memory in use smaller than this is no read: a window repainted, a timer.
    static constexpr std::size_t QuietChange = std::size_t(1) << 20;

    // The C library's own actions unless given.
    explicit THeapKeeping(TActions actions = {});

    // Turns the policy on; false where the allocator is not the C library's (nothing to hand back).
    bool Start();
    bool Started() const noexcept { return m_started; }
    // One interval has passed; true when what was kept has just gone back to the system.
    bool Tick();

private:
    TActions m_actions;
    bool m_started = false;
    bool m_kept = false; // something may have been freed and kept since the last hand-back
    std::size_t m_lastInUse = 0;
    std::uint64_t m_lastReads = 0;
};

// Every heap's free pages back to the system, the top of the main heap with them: what the policy
// does at the end of a quiet interval. False where the allocator is not the C library's.
bool HandFreedHeapBack();

// Starts the policy for the program (one per process) with a timer of `intervalMs` owned by
// `owner`, on its thread; false where the allocator is not the C library's.
bool HandFreedHeapBackWhenQuiet(QObject& owner, int intervalMs = 5000);
