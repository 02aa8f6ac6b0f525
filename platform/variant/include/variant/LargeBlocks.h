#pragma once
// Memory for the large blocks of big reads (the chunks of a row store, the blocks of its texts, a
// packet's bytes, the order of a million records), in huge pages where the system gives them.
// Every fresh page costs a fault when it is first written, and a read of a million rows writes
// hundreds of megabytes of fresh pages: with huge pages that is one fault where small pages take
// 512, which on a virtual machine is most of a large read's time. Only the blocks asked for here
// are affected: the C library's allocator keeps its settings for everything else.
//
// Large blocks come from the system. Freed, they are kept for the next blocks (a dataset read
// again, a form opened afresh, or records put in another order find their memory written already
// and the system clears no page of it again), a larger kept block cut to the size asked for: up to
// 64 MB of them as they are, up to 512 MB more lazily freed, which the system takes back only when
// it runs short of memory; past that the oldest go back to the system. In builds with the address
// sanitizer they come from the heap, so that it checks them as any other memory.

#include <cstddef>
#include <new>

// Blocks of this size and over are large blocks; it is the size of one huge page.
inline constexpr std::size_t LargeBlockBytes = std::size_t(1) << 21;

// The bytes a block asked for with `bytes` holds: whole huge pages.
constexpr std::size_t LargeBlockSize(std::size_t bytes) noexcept {
    return (bytes + LargeBlockBytes - 1) & ~(LargeBlockBytes - 1);
}
// A block of at least `bytes` (LargeBlockBytes or more), aligned to a huge page; raises
// std::bad_alloc when the system has no memory for it.
void* AllocateLargeBlock(std::size_t bytes);
// Gives a block back; `bytes` as it was asked for.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;
// Asks for huge pages for the whole huge pages inside memory the caller has from the heap and has
// not written yet (a large string's room, say): where they are granted, writing it faults once
// per huge page. Memory the heap hands out again later may then be in huge pages as well.
void AdviseHugePages(void* data, std::size_t bytes) noexcept;
// The bytes of large blocks in use in the process, which a count of the heap does not see (the
// blocks kept for reuse are not in use).
std::size_t LargeBlockBytesInUse() noexcept;

// An allocator for vectors that may grow to millions of items: from LargeBlockBytes on they take
// large blocks, below that the heap.
template <class T> struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() noexcept = default;
    template <class U> TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= LargeBlockBytes) return static_cast<T*>(AllocateLargeBlock(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= LargeBlockBytes) return FreeLargeBlock(p, bytes);
        ::operator delete(p);
    }
    template <class U> bool operator==(const TLargeAllocator<U>&) const noexcept { return true; }
};
