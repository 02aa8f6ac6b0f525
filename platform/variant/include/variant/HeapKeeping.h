#pragma once
// A client program's heap policy: the program's choice, as ServerHost has its own; no library
// changes the C library's allocator settings by itself.
//
// Opening a form reads its rows into a new dataset, and closing the form frees them. The texts of
// the rows are strings in the C library's heap, which by default gives the freed top of the heap
// back to the system at once: the next form's read then writes fresh pages again, each a fault
// (tens of thousands for a large table), and how much of it does depends on what else happens to
// lie at the top of the heap. While reads come one after the other, freed memory is kept here for
// the next read. Once an interval has passed that was quiet (no read made texts, TextBlocksMade,
// and the memory in use stayed within QuietChange of what it was: no form opened or closed, no
// report made), what is kept goes back to the system, once, and keeping goes on for the reads
// that come after.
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
    // What the policy does to the allocator; keep and handBack answer whether the C library took it.
    struct TActions {
        std::function<bool()> keep;             // keep freed memory for the next reads
        std::function<bool()> handBack;         // return what is kept to the system
        std::function<std::size_t()> inUse;     // the bytes the program has from the heap
        std::function<std::uint64_t()> reads;   // grows with every read's memory (TextBlocksMade)
    };
    // A change of the memory in use smaller than this is no read: a window repainted, a timer.
    static constexpr std::size_t QuietChange = std::size_t(1) << 20;

    // The C library's own actions unless given.
    explicit THeapKeeping(TActions actions = {});

    // Keeps freed memory and turns the policy on; false when the C library refused (the program
    // then runs with its defaults and the policy stays off).
    bool Start();
    bool Started() const noexcept { return m_started; }
    // One interval has passed; true when what was kept has just gone back to the system.
    bool Tick();

private:
    TActions m_actions;
    bool m_started = false;
    bool m_kept = false;        // something may have been freed and kept since the last hand-back
    std::size_t m_lastInUse = 0;
    std::uint64_t m_lastReads = 0;
};

// Starts the policy for the program (one per process) with a timer of `intervalMs` owned by
// `owner`, on its thread; false when the C library refused.
bool KeepFreedHeapUntilQuiet(QObject& owner, int intervalMs = 5000);
