#include "ConsoleHeap.h"

#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
// How much of the start's allocations the huge pages serve; the console's start writes about a
// sixth of it (five huge pages).
constexpr int StartStretch = 64 << 20;
// The C library's largest threshold for a block of its own mapping.
constexpr int OwnMappingFrom = 32 << 20;
// Free memory at the top of the heap is handed back once there is more than twice the stretch of
// it: the stretch outlives the start's frees.
constexpr int KeptFreeUpTo = 2 * StartStretch;
// The C library's default top padding, restored once the stretch is taken.
constexpr int DefaultTopPad = 128 << 10;
// What the C library adds to a block for its own bookkeeping, and some to spare.
constexpr std::uintptr_t BlockOverhead = 64;

std::uintptr_t AlignDown(std::uintptr_t address) {
    return address & ~(HugePage - 1);
}

std::uintptr_t AlignUp(std::uintptr_t address) {
    return AlignDown(address + HugePage - 1);
}

} // namespace

// Held for the life of the process; reachable, so that no leak check counts it.
void* ConsoleHeapStretchCover = nullptr;

bool PrepareConsoleHeap() {
    if (mallopt(M_MMAP_THRESHOLD, OwnMappingFrom) != 1 || mallopt(M_TRIM_THRESHOLD, KeptFreeUpTo) != 1 ||
        mallopt(M_TOP_PAD, StartStretch) != 1)
        return false;
    // A block larger than the heap's free top makes the heap grow, by the stretch on top; freed,
    // it leaves the stretch as the heap's free top, from whose start the next blocks are cut.
    void* block = std::malloc(HugePage);
    const auto heapEnd = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto heapStart = heapEnd - mallinfo2().arena;
    const auto stretchStart = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    mallopt(M_TOP_PAD, DefaultTopPad);
    // Another allocator's block lies outside the C library's heap.
    if (!block || stretchStart < heapStart || stretchStart >= heapEnd) return true;
    // While the block was in use the C library wrote the heap top's size just past its end, and a
    // huge page written to before the advice is faulted in page by page: the huge pages start
    // above that write.
    const std::uintptr_t hugeFrom = AlignUp(stretchStart + HugePage + BlockOverhead);
    const std::uintptr_t hugeTo = AlignDown(heapEnd);
    if (hugeTo <= hugeFrom) return true;
    if (madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE) != 0) {
        // A kernel without huge pages refuses: the heap then works with small pages, as before.
        if (errno != EINVAL) qInfo("Start heap without huge pages: %s", std::strerror(errno));
        return true;
    }
    // From the stretch's start to the first huge page the first blocks would still be faulted in
    // page by page: a block of its own covers that part. Only its ends are written, so it costs no
    // memory.
    if (hugeFrom - stretchStart > BlockOverhead)
        ConsoleHeapStretchCover = std::malloc(hugeFrom - stretchStart - BlockOverhead);
    return true;
}

#else

bool PrepareConsoleHeap() {
    return false;
}

#endif
