#pragma once

namespace platform {

// Lets the allocator keep memory it has freed for the next allocations rather
// than hand it back to the system at once. The start builds and drops thousands
// of small markup trees on several threads: handed back after each one, the same
// pages are faulted in again and again, and every hand-back interrupts all the
// processors the program runs on, the window thread's among them. To be called
// first thing, before any thread is started.
void keepFreedMemory();

// Hands back to the system the freed memory the allocator keeps, wherever it
// lies in its heaps, and from then on lets each heap keep little above its top.
// For a point where much has just been dropped, such as a refresh of every
// record and row: without it, freed blocks scattered among live ones and the
// pads of the threads' heaps stay with the process, and each refresh leaves
// more of them.
void releaseFreedMemory();

}  // namespace platform
