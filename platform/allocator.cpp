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
  // The number of heaps stays the allocator's own (eight per processor): with one
  // per processor, the scan's threads shared the window thread's heap and each
  // waited on the other through the whole start.
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  // Trimming gives back the main heap's top and the free pages among live blocks,
  // never what a thread's heap keeps above its top: that is only cut, down to the
  // pad, when a large block of that heap is freed. With the start's pad, every
  // refresh's threads touch a little more of each heap's 16 MiB pad, none of
  // it ever handed back. From here on a heap keeps little, so the next refresh,
  // freeing the records these threads built, cuts each one down.
  constexpr int kKeptAboveTopLater = 1024 * 1024;
  mallopt(M_TOP_PAD, kKeptAboveTopLater);
  malloc_trim(0);
#endif
}

}  // namespace platform
