#pragma once
// The console's heap policy, the only place where the console changes the C library's heap
// settings (the libraries leave them as they are; a client dataset's read does not lean on them).
//
// What it keeps: blocks of up to 32 MB come from the heap rather than from mappings of their own,
// and up to 128 MB of free memory stays at the top of the heap, so that memory freed (the start's
// passing allocations, a form closed) is written again by the next allocations without a fault
// per page. The start itself takes one long stretch of the heap at once, backed by huge pages
// where the kernel has them: one trap per 2 MB instead of one per 4 KB for the thousands of pages
// the start writes (widgets, icons, pictures, the window's drawing buffer); the stretch costs
// address space, not memory, as only what is written is backed, and it fits within what is kept.
// The large blocks of big reads are not the heap's: the read path keeps them for the next read
// itself, bounded, whatever the heap's settings (variant/LargeBlocks.h).
//
// When it gives back: at the end of every interval of 5 s that was quiet (no read, the memory in
// use the same), what is kept goes back to the system, once (variant/HeapKeeping.h); keeping goes
// on for what comes after.
//
// Why: every fresh page costs a trap into the kernel the first time it is written, on a virtual
// machine a dear one; bounded at 128 MB, an idle console holds no more than that beyond what it
// uses, and nothing once it has been quiet.
//
// Where the allocator is not the C library's heap (a sanitizer's, another library's) or the kernel
// has huge pages switched off, the heap is left as it was or works as before.

// Called first thing in main(), before the application object; false where the heap is not the
// C library's (nothing is changed then). The quiet hand-back starts with the application object
// (HandFreedHeapBackWhenQuiet).
bool PrepareConsoleHeap();

// The block that keeps the first allocations from the part of the stretch below its first huge
// page; null without a stretch.
extern void* ConsoleHeapStretchCover;
