#include "variant/LargeBlocks.h"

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
// Blocks given back are kept for the next blocks of their size, up to this many bytes in all: a
// dataset read again, or put in another order, takes the same blocks again, and a kept block is
// neither faulted in nor cleared by the system a second time. Beyond that they go back at once.
constexpr std::size_t MostKeptBytes = std::size_t(64) << 20;

class KeptBlocks {
public:
    void* Take(std::size_t size) {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            if (it->size == size) {
                void* block = it->block;
                m_kept -= size;
                m_blocks.erase(std::next(it).base());
                return block;
            }
        return nullptr;
    }
    bool Keep(void* block, std::size_t size) noexcept {
        const std::lock_guard lock(m_mutex);
        if (m_kept + size > MostKeptBytes || m_blocks.size() == m_blocks.capacity()) return false;
        m_blocks.push_back({block, size});
        m_kept += size;
        return true;
    }

private:
    struct Kept {
        void* block;
        std::size_t size;
    };
    std::mutex m_mutex;
    // Room made once for as many blocks as can be kept, so that keeping one never allocates.
    std::vector<Kept> m_blocks = [] {
        std::vector<Kept> blocks;
        blocks.reserve(MostKeptBytes / LargeBlockBytes);
        return blocks;
    }();
    std::size_t m_kept = 0;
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
    if (block) {
        bytesInUse.fetch_add(size, std::memory_order_relaxed);
        return block;
    }
    // A huge page more than the block, so that an aligned block lies inside; the rest goes back.
    void* mapped =
        mmap(nullptr, size + LargeBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LargeBlockBytes - 1) & ~std::uintptr_t(LargeBlockBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::uintptr_t after = start + size + LargeBlockBytes - (aligned + size); after > 0)
        munmap(reinterpret_cast<void*>(aligned + size), after);
    block = reinterpret_cast<void*>(aligned);
    AdviseHugePages(block, size);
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
