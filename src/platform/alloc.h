// Memory blocks that report failure, and a hook that lets tests make them fail.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

/// Allocates `size` bytes; nullptr (errno ENOMEM) on failure.
void* allocate(std::size_t size);
/// Gives a block from `allocate` back; nullptr is ignored.
void release(void* block);

/// Decides whether request number `index` (counting from 0 since the hook was
/// set) of `size` bytes fails. Tests only; an empty hook lets every request pass.
using AllocationHook = std::function<bool(std::size_t size, unsigned long index)>;
void setAllocationHook(AllocationHook hook);

/// From now on memory that `new` cannot get ends the run through the fatal
/// path ("Unable to allocate memory. Aborting", status 255), so that the run's
/// files go with it. For the program's entry only: the handler does not return.
void endRunWhenMemoryRunsOut();

/// A rough figure of the bytes the allocator holds free (for the heap report).
std::size_t freeHeapBytes();

}  // namespace platform
