// The console's heap policy in a program of its own: it changes how the whole process's heap
// grows. Only the build without sanitizers sets the heap up (a sanitizer's allocator has no C
// library heap to stretch); elsewhere the cases are skipped.

#include <ConsoleHeap.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uintptr_t HugePageSize = std::uintptr_t(2) << 20;
constexpr std::size_t SmallPagesPerHugePage = HugePageSize / 4096;

// The policy, set once for the process as main() sets it.
bool Prepared() {
    static const bool prepared = PrepareConsoleHeap();
    return prepared;
}

// How many of the pages of [from, from + bytes) are in memory; none where they are not mapped.
std::size_t ResidentPages(std::uintptr_t from, std::size_t bytes) {
    const long page = sysconf(_SC_PAGESIZE);
    const std::uintptr_t start = (from + std::uintptr_t(page) - 1) & ~std::uintptr_t(page - 1);
    const std::uintptr_t end = (from + bytes) & ~std::uintptr_t(page - 1);
    std::vector<unsigned char> resident((end - start) / std::size_t(page));
    if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) {
        EXPECT_EQ(errno, ENOMEM);
        return 0;
    }
    std::size_t count = 0;
    for (unsigned char p : resident)
        count += p & 1;
    return count;
}

// A huge page comes whole only to the first write into it: one page of it written before is
// enough for the kernel to back the rest page by page. Nothing of the stretch's huge part may be
// written by the set-up itself, the block that grows the heap included.
TEST(ConsoleHeap, LeavesItsFirstHugePageUnwritten) {
    if (!Prepared() || !ConsoleHeapStretchCover) GTEST_SKIP() << "no C library heap with huge pages here";
    // The cover block reaches up to the first huge page.
    const auto coverEnd = reinterpret_cast<std::uintptr_t>(ConsoleHeapStretchCover) +
                          malloc_usable_size(ConsoleHeapStretchCover);
    const std::uintptr_t firstHugePage = (coverEnd + HugePageSize - 1) & ~(HugePageSize - 1);
    EXPECT_EQ(ResidentPages(firstHugePage, HugePageSize), 0u);
}

// A block the C library's own settings would map apart and unmap when freed (20 MB) comes from
// the heap and stays written after it is freed, for the next allocations, until it is handed
// back as the quiet hand-back does it.
TEST(ConsoleHeap, KeepsFreedMemoryUntilHandedBack) {
    if (!Prepared()) GTEST_SKIP() << "the heap is not the C library's";
    constexpr std::size_t Bytes = std::size_t(20) << 20;
    constexpr std::size_t Margin = 64 << 10; // the block's ends, where the heap keeps its own words
    char* block = static_cast<char*>(std::malloc(Bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, Bytes);
    const auto inside = reinterpret_cast<std::uintptr_t>(block) + Margin;
    const std::size_t insideBytes = Bytes - 2 * Margin;
    const std::size_t pages = insideBytes / 4096 - 1;
    std::free(block);
    EXPECT_GE(ResidentPages(inside, insideBytes), pages) << "freed memory went back at once";
    malloc_trim(0);
    EXPECT_LT(ResidentPages(inside, insideBytes), pages / 8) << "the hand-back kept the memory";
}

} // namespace
