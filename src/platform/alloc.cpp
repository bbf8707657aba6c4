/*
 * Passes each block request to malloc unless an installed hook refuses it, which then looks to the
 * caller like exhausted memory.
 */
#include "platform/alloc.h"

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/fatal.h"

namespace platform {
namespace {

struct AllocationState {
  AllocationHook hook;
  unsigned long requests = 0;
};

AllocationState allocation;

}  // namespace

void* allocate(std::size_t size) {
  AllocationState& s = allocation;
  // The count advances only while a hook is set, and refused requests count too.
  if (s.hook && s.hook(size, s.requests++)) {
    errno = ENOMEM;
    return nullptr;
  }
  // malloc(0) may return nullptr, which callers would take for failure.
  return std::malloc(size == 0 ? 1 : size);
}

void release(void* block) { std::free(block); }

void setAllocationHook(AllocationHook hook) {
  AllocationState& s = allocation;
  s.hook = std::move(hook);
  s.requests = 0;
}

void endRunWhenMemoryRunsOut() {
  std::set_new_handler([] { fatal(-1, stderr, "Unable to allocate memory. Aborting\n"); });
}

std::size_t freeHeapBytes() {
  struct mallinfo2 info = mallinfo2();
  return info.fordblks;
}

}  // namespace platform
