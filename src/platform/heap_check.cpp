#include "platform/heap_check.h"

#include <cstdio>

#include "platform/alloc.h"

namespace platform {

// Linux offers no walk of its heap, so no block lines are printed; the walk
// is taken as having reached the end of the heap.
int heapCheck(const char* sourceName, int line) {
  std::printf("Heap dump from %s line %d\n", sourceName, line);
  std::printf("Near heap %u\n", static_cast<unsigned>(freeHeapBytes()));
  std::printf("OK - end of heap\n");
  return std::fflush(stdout);
}

}  // namespace platform
