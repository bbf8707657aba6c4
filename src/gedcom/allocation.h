// Arrays of the index module, taken from the failing-capable allocator.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/alloc.h"
#include "platform/fatal.h"

namespace gedcom {

/// `count` elements of T for the file `fileName`; ends the run when memory is short.
template <class T>
T* allocateArray(std::size_t count, const char* fileName) {
  void* block = platform::allocate(count * sizeof(T));
  if (!block) platform::fatal(-1, stderr, "Unable to allocate a buffer for %s\n", fileName);
  return static_cast<T*>(block);
}

}  // namespace gedcom
