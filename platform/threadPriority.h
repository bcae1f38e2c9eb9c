#pragma once

namespace platform {

// Lowers the calling thread's share of the processor, for background work that
// must not slow the window down on a machine with few cores. It stays lowered
// until the thread ends.
void lowerThreadPriority();

}  // namespace platform
