#pragma once
// Memory freed after a large read stays in the process for the next read.
//
// A large read (a PostgreSQL result, the rows of a dataset, the packet a provider sends) takes
// tens of megabytes in small blocks and frees them when it is done. By default the C library
// then hands the top of its heap back to the system and serves blocks of 128 KiB and more by
// mappings of their own, so the next read of the same size faults every page in again, and on a
// virtual machine each fault costs as much as reading several rows. The library raises both
// limits by itself, but only after the process has freed blocks that large, so a long-running
// server ends up this way anyway, after paying the faults of its first reads and never knowing
// when. Set at start-up, the limits are those the library would reach: blocks up to 32 MiB come
// from the heap, and up to 64 MiB of freed heap is kept.
//
// Returns false when the limits could not be set (the process then runs with the C library's
// defaults).
bool KeepFreedHeapForReuse();
