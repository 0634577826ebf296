/*
 * Tunes glibc's allocator through two calls: one trims freed heap memory back to the system, the
 * other maps large blocks on their own; elsewhere both do nothing.
 */
#include "platform/freed_memory.h"

#include <malloc.h>

namespace platform {

void ReturnFreedMemory() {
#ifdef __GLIBC__
  // A pad of 0 leaves no spare room at the heap's top.
  malloc_trim(0);
#endif
}

void MapLargeBlocksApart() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace platform
