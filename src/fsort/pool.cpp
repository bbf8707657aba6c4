// The sort's memory: a table of record references, two merge buffers and up
// to ten string buffers, each block found by shrinking the request step by step.
#include <cerrno>
#include <cstdio>

#include "platform/heap_check.h"
#include "fsort/sort_internals.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace fsort {
namespace {

// The line number the heap report names for a failed table allocation.
constexpr int kTableFailureLine = 973;
// Bytes beyond the table's entries; the second of them is its guard.
constexpr std::size_t kTableExtraBytes = 3;

std::size_t tableBytes(std::uint16_t capacity) { return capacity * sizeof(char*) + kTableExtraBytes; }

// The size the messages give a table of `capacity` entries.
unsigned reportedTableBytes(std::uint16_t capacity) { return 4u * capacity + 2u; }

[[noreturn]] void failAllocation(int error) {
  platform::fatal(-1, stderr, "Error = %d  %s\n", error, platform::errorText(error));
}

void allocateTable(BufferPool& pool) {
  pool.tableCapacity = kTableEntries;
  while (pool.tableCapacity > kTableFloor) {
    pool.strPtrs = static_cast<char**>(platform::allocate(tableBytes(pool.tableCapacity)));
    if (pool.strPtrs) return;
    --pool.tableCapacity;
  }
  int error = errno;
  platform::printError("Unable to allocate pointer buf for %u bytes, %u lines\n",
               reportedTableBytes(pool.tableCapacity + 1), static_cast<unsigned>(pool.tableCapacity));
  platform::printError("Error = %d  %s\n", error, platform::errorText(error));
  platform::heapCheck("fsort", kTableFailureLine);
  platform::exitProgram(-1);
}

char* allocateReadBuffer(const char* name, std::uint16_t recordLength) {
  auto* buffer = static_cast<char*>(platform::allocate(recordLength + 1u));
  if (!buffer) {
    int error = errno;
    platform::printError("Unable to allocate %s of %u bytes", name, static_cast<unsigned>(recordLength));
    failAllocation(error);
  }
  return buffer;
}

// Fills one slot with the largest buffer to be had; false when none was.
bool allocateStringBuffer(StringBuffer& slot, std::uint16_t recordLength, std::uint16_t& lastTried) {
  auto usable = static_cast<std::uint16_t>(65535u - 2u * recordLength);
  for (;;) {
    lastTried = usable;
    auto* block = static_cast<char*>(platform::allocate(std::size_t{usable} + recordLength + 2u));
    if (block) {
      slot.address = block;
      slot.usableSize = usable;
      block[usable] = static_cast<char>(kGuardByte);
      return true;
    }
    if (usable <= kBufferFloor) return false;
    usable = static_cast<std::uint16_t>(usable - recordLength);
  }
}

void allocateStringBuffers(BufferPool& pool, std::uint16_t recordLength) {
  std::uint16_t lastTried = 0;
  while (pool.slotCount < kMaxStringBuffers) {
    if (!allocateStringBuffer(pool.slots[pool.slotCount], recordLength, lastTried)) break;
    ++pool.slotCount;
  }
  if (pool.slotCount > 0) return;
  int error = errno;
  platform::printError("Unable to allocate string buf of %u bytes", static_cast<unsigned>(lastTried));
  failAllocation(error);
}

}  // namespace

// Read through the check copy: it still holds the block's address when the
// table pointer itself has been overwritten.
unsigned char& tableGuard() {
  BufferPool& pool = sortState().pool;
  return reinterpret_cast<unsigned char*>(pool.checkCopy)[pool.tableCapacity * sizeof(char*) + 1];
}

void poolAllocate(const SortRequest& request) {
  SortState& s = sortState();
  BufferPool& pool = s.pool;
  s.recordLength = request.recordLength;
  s.recordCount = 0;
  s.tmpCounter = 0;
  pool.current = 0;
  pool.used = 0;
  pool.slotCount = 0;
  allocateTable(pool);
  pool.readBuf1 = allocateReadBuffer("readBuf1", s.recordLength);
  pool.readBuf2 = allocateReadBuffer("readBuf2", s.recordLength);
  allocateStringBuffers(pool, s.recordLength);
  pool.checkCopy = pool.strPtrs;
  tableGuard() = kGuardByte;
  poolReset();
}

void poolPlace(const SortRequest&, std::uint16_t index, int length) {
  SortState& s = sortState();
  BufferPool& pool = s.pool;
  const unsigned step = static_cast<unsigned>(length) + 2u;
  char* next = pool.strPtrs[index] + step;
  pool.used = static_cast<std::uint16_t>(pool.used + step);
  if (pool.used + s.recordLength + 2u >= pool.slots[pool.current].usableSize) {
    ++pool.current;
    // Counts the record just stored, as if it stood in the new buffer.
    pool.used = static_cast<std::uint16_t>(length);
    next = pool.current < pool.slotCount ? pool.slots[pool.current].address : nullptr;
  }
  pool.strPtrs[index + 1] = next;
}

bool poolFull(std::uint16_t count) {
  SortState& s = sortState();
  const BufferPool& pool = s.pool;
  if (count + 1u >= pool.tableCapacity) return true;
  if (pool.current == pool.slotCount) return true;
  return pool.current == pool.slotCount - 1 &&
         pool.used + s.recordLength + 10u >= pool.slots[pool.current].usableSize;
}

void poolReset() {
  BufferPool& pool = sortState().pool;
  pool.current = 0;
  pool.used = 0;
  pool.strPtrs[0] = pool.slots[0].address;
  pool.strPtrs[1] = nullptr;
}

void poolRelease(const SortRequest&) {
  BufferPool& pool = sortState().pool;
  if (pool.strPtrs != pool.checkCopy) platform::printError("strPtrs modified 2\n");
  if (tableGuard() != kGuardByte) platform::printError("failed sanity test 3\n");
  platform::release(pool.readBuf1);
  pool.readBuf1 = nullptr;
  platform::release(pool.readBuf2);
  pool.readBuf2 = nullptr;
  platform::release(pool.checkCopy);
  pool.strPtrs = nullptr;
  pool.checkCopy = nullptr;
  for (int slot = 0; slot < pool.slotCount; ++slot) {
    StringBuffer& buffer = pool.slots[slot];
    if (static_cast<unsigned char>(buffer.address[buffer.usableSize]) != kGuardByte) {
      platform::fatal(-1, stderr, "failed sanity test 4 in buf %d\n", slot);
    }
    platform::release(buffer.address);
    buffer.address = nullptr;
  }
  pool.slotCount = 0;
}

}  // namespace fsort
