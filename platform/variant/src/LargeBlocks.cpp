#include "variant/LargeBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_LARGE_BLOCKS_ON_HEAP 1
#endif
#endif
#if !defined(VORNA_LARGE_BLOCKS_ON_HEAP) && defined(__SANITIZE_ADDRESS__)
#define VORNA_LARGE_BLOCKS_ON_HEAP 1
#endif

namespace {

std::atomic<std::size_t> bytesInUse{0};

#ifndef VORNA_LARGE_BLOCKS_ON_HEAP
// Blocks given back are kept for the next blocks: a dataset read again, or a form opened afresh,
// takes the same memory again, where fresh memory would be faulted in and cleared by the system
// on every read (on a virtual machine most of a large read's time). Up to MostResidentBytes of
// them are kept as they are; beyond that, up to MostLazyBytes more are kept lazily freed: the
// system takes their pages back only when it runs short of memory, and until then writing them
// again costs no fault. Past both, the blocks given back longest ago go back to the system.
constexpr std::size_t MostResidentBytes = std::size_t(64) << 20;
constexpr std::size_t MostLazyBytes = std::size_t(512) << 20;

// Fresh memory for a block of `size` bytes (whole huge pages), aligned to a huge page, in huge
// pages where the system grants them; null when the system has none. No page of it is written.
char* MapAligned(std::size_t size) noexcept {
    // A huge page more than the block, so that an aligned block lies inside; the rest goes back.
    void* mapped =
        mmap(nullptr, size + LargeBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LargeBlockBytes - 1) & ~std::uintptr_t(LargeBlockBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::uintptr_t after = start + size + LargeBlockBytes - (aligned + size); after > 0)
        munmap(reinterpret_cast<void*>(aligned + size), after);
    AdviseHugePages(reinterpret_cast<void*>(aligned), size);
    return reinterpret_cast<char*>(aligned);
}

// Moves the pages of `bytes` at `from` to `to` (both whole huge pages, aligned), replacing what
// was mapped there: the pages keep what was written in them, and nothing is copied or faulted in.
// One huge page at a time, so that no move spans two of the system's mappings, which it refuses.
// The bytes moved, from the front: less than `bytes` where the system refused a move.
std::size_t MovePages(char* from, char* to, std::size_t bytes) noexcept {
    std::size_t at = 0;
    for (; at < bytes; at += LargeBlockBytes)
        if (mremap(from + at, LargeBlockBytes, LargeBlockBytes, MREMAP_MAYMOVE | MREMAP_FIXED, to + at) ==
            MAP_FAILED)
            break;
    return at;
}

class KeptBlocks {
public:
    // A kept block of `size` bytes (a multiple of LargeBlockBytes), the most recently given back
    // first; else the front of the smallest larger one, whose rest stays kept; else one gathered
    // from smaller kept blocks (Gather); else null.
    void* Take(std::size_t size) {
        const std::lock_guard lock(m_mutex);
        auto best = m_blocks.end();
        for (auto it = m_blocks.end(); it != m_blocks.begin();) {
            --it;
            if (it->size == size) {
                best = it;
                break;
            }
            if (it->size > size && (best == m_blocks.end() || it->size < best->size)) best = it;
        }
        if (best == m_blocks.end()) return Gather(size);
        char* const block = best->block;
        Uncount(*best);
        if (best->size == size) {
            m_blocks.erase(best);
        } else {
            // The rest is a block of whole huge pages of its own, as lazily freed as it was.
            best->block += size;
            best->size -= size;
            Count(*best);
        }
        return block;
    }
    // Keeps a block given back; false when it is to go back to the system.
    bool Keep(void* block, std::size_t size) noexcept {
        const std::lock_guard lock(m_mutex);
        if (size > MostLazyBytes) return false;
        Kept kept{static_cast<char*>(block), size, false};
        if (m_resident + size > MostResidentBytes) {
            // Lazily freed where the system knows how; else it goes back whole.
            if (madvise(block, size, MADV_FREE) != 0) return false;
            kept.lazy = true;
            while (m_lazy + size > MostLazyBytes || m_blocks.size() == m_blocks.capacity())
                DropOldestLazy();
        }
        Count(kept);
        m_blocks.push_back(kept);
        return true;
    }

private:
    struct Kept {
        char* block;
        std::size_t size;
        bool lazy;
    };
    // Blocks given back are cut into the next ones and never grow again: after reads of other
    // sizes the kept memory lies in pieces, none as large as a new large read asks for, which
    // would then be faulted in fresh while as much lies kept. So the pages of kept blocks, the
    // most recently given back first, are moved side by side into a new block; what they do not
    // cover is fresh. Null where less than half of the block would be covered (fresh memory is
    // then as good) or the system has no room for it.
    char* Gather(std::size_t size) noexcept {
        if (2 * (m_resident + m_lazy) < size) return nullptr;
        char* const block = MapAligned(size);
        if (!block) return nullptr;
        std::size_t filled = 0;
        while (filled < size && !m_blocks.empty()) {
            Kept& piece = m_blocks.back();
            const std::size_t wanted = std::min(piece.size, size - filled);
            const std::size_t moved = MovePages(piece.block, block + filled, wanted);
            Uncount(piece);
            if (moved == piece.size) {
                m_blocks.pop_back();
            } else {
                // The front moved; the rest stays kept where it is.
                piece.block += moved;
                piece.size -= moved;
                Count(piece);
            }
            filled += moved;
            if (moved < wanted) break;
        }
        return block;
    }

    void Count(const Kept& k) noexcept { (k.lazy ? m_lazy : m_resident) += k.size; }
    void Uncount(const Kept& k) noexcept { (k.lazy ? m_lazy : m_resident) -= k.size; }
    void DropOldestLazy() noexcept {
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if (it->lazy) {
                Uncount(*it);
                munmap(it->block, it->size);
                m_blocks.erase(it);
                return;
            }
    }
    std::mutex m_mutex;
    // Room made once for as many blocks as can be kept, so that keeping one never allocates.
    std::vector<Kept> m_blocks = [] {
        std::vector<Kept> blocks;
        blocks.reserve((MostResidentBytes + MostLazyBytes) / LargeBlockBytes);
        return blocks;
    }();
    std::size_t m_resident = 0;
    std::size_t m_lazy = 0;
};

KeptBlocks& Kept() {
    // Never destroyed: blocks may be given back while the process ends.
    static KeptBlocks* const kept = new KeptBlocks;
    return *kept;
}
#endif

} // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    // Whole huge pages: the last one of a block is as cheap to fault as any other.
    const std::size_t size = LargeBlockSize(bytes);
    if (size < bytes) throw std::bad_alloc();
#ifdef VORNA_LARGE_BLOCKS_ON_HEAP
    void* block = ::operator new(size, std::align_val_t(LargeBlockBytes));
#else
    void* block = Kept().Take(size);
    if (!block) block = MapAligned(size);
    if (!block) throw std::bad_alloc();
#endif
    bytesInUse.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    const std::size_t size = LargeBlockSize(bytes);
    bytesInUse.fetch_sub(size, std::memory_order_relaxed);
#ifdef VORNA_LARGE_BLOCKS_ON_HEAP
    ::operator delete(block, std::align_val_t(LargeBlockBytes));
#else
    if (!Kept().Keep(block, size)) munmap(block, size);
#endif
}

void AdviseHugePages(void* data, std::size_t bytes) noexcept {
#ifndef VORNA_LARGE_BLOCKS_ON_HEAP
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + LargeBlockBytes - 1) & ~std::uintptr_t(LargeBlockBytes - 1);
    const std::uintptr_t end = (start + bytes) & ~std::uintptr_t(LargeBlockBytes - 1);
    // Only a hint: where the system keeps no huge pages the memory is as it was.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

std::size_t LargeBlockBytesInUse() noexcept {
    return bytesInUse.load(std::memory_order_relaxed);
}
