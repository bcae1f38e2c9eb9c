#include "platform/allocator.h"

#include <cstdlib>  // tells whether the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepFreedMemory() {
#if defined(__GLIBC__)
  // What a heap keeps above its top when trimmed, and grows by at least.
  constexpr int kKeptAboveTop = 16 * 1024 * 1024;
  // Setting the pad freezes the size from which blocks get a mapping of their own
  // at its least; this is the most the allocator would adapt it to by itself.
  constexpr int kOwnMappingFrom = 32 * 1024 * 1024;
  mallopt(M_TOP_PAD, kKeptAboveTop);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
#endif
}

}  // namespace platform
