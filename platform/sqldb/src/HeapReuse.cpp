#include "sqldb/HeapReuse.h"

#include <cstdlib> // defines __GLIBC__ with the C library's own headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The largest limits the C library's own adjustment reaches on 64-bit systems.
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
constexpr int kFreedHeapKept = 2 * kLargestHeapBlock;

} // namespace

bool KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
    // Either call also stops the library's own adjustment, so both limits are set.
    const bool blocks = mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, kFreedHeapKept) == 1;
    return blocks && kept;
#else
    return false;
#endif
}
