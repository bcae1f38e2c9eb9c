#pragma once

namespace platform {

// Hands the memory of freed small blocks back to the system at once. The allocator
// would otherwise gather them at its next large request, wherever that falls.
void releaseFreedMemory();

}  // namespace platform
