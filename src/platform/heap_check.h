// A report of the heap, printed just before the run ends on an allocation failure.
#pragma once

namespace platform {

/// Prints "Heap dump from %s line %d", the free-space figure and the verdict
/// on standard output, then flushes it; returns the flush result.
int heapCheck(const char* sourceName, int line);

}  // namespace platform
