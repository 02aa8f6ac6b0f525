#pragma once
// The console's heap, made ready before its start allocates. A page of fresh memory costs a trap
// into the kernel the first time it is written, and on a virtual machine a dear one; the start
// writes thousands of them (widgets, icons, pictures, the window's drawing buffer). So the main
// heap takes one long stretch at once and asks the kernel to back it with huge pages: one trap per
// 2 MB instead of one per 4 KB. Blocks of up to 32 MB come from the heap rather than from
// mappings of their own, which a free would give back and the next allocation fault in again, and
// what the heap frees stays with it for the next allocation. The stretch costs address space, not
// memory: only what is written is backed.
//
// Where the allocator is not the C library's heap (a sanitizer's, another library's) or the kernel
// has huge pages switched off, the heap is left as it was or works as before.

// Called first thing in main(), before the application object.
void PrepareStartHeap();

// The block that keeps the first allocations from the part of the stretch below its first huge
// page; null without a stretch.
extern void* StartHeapStretchCover;
