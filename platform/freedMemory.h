#pragma once

namespace platform {

// Gathers the freed small blocks of the heap at once and hands whole free pages back to
// the system. The allocator would otherwise gather them at its next large request,
// wherever that falls. A no-op where the C library has no such call.
void releaseFreedMemory();

}  // namespace platform
