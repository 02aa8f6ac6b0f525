// The start heap in a program of its own: it changes how the whole process's heap grows. Only the
// build without sanitizers sets the heap up (a sanitizer's allocator has no C library heap to
// stretch); elsewhere the case is skipped.

#include <StartHeap.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::uintptr_t HugePageSize = std::uintptr_t(2) << 20;
constexpr std::size_t SmallPagesPerHugePage = HugePageSize / 4096;

// A huge page comes whole only to the first write into it: one page of it written before is
// enough for the kernel to back the rest page by page. Nothing of the stretch's huge part may be
// written by the set-up itself, the block that grows the heap included.
TEST(StartHeap, LeavesItsFirstHugePageUnwritten) {
    PrepareStartHeap();
    if (!StartHeapStretchCover) GTEST_SKIP() << "no C library heap with huge pages here";
    // The cover block reaches up to the first huge page.
    const auto coverEnd =
        reinterpret_cast<std::uintptr_t>(StartHeapStretchCover) + malloc_usable_size(StartHeapStretchCover);
    const std::uintptr_t firstHugePage = (coverEnd + HugePageSize - 1) & ~(HugePageSize - 1);
    unsigned char resident[SmallPagesPerHugePage];
    ASSERT_EQ(mincore(reinterpret_cast<void*>(firstHugePage), HugePageSize, resident), 0);
    int written = 0;
    for (unsigned char page : resident)
        written += page & 1;
    EXPECT_EQ(written, 0);
}

} // namespace
