#include "gedcom/tag_chains.h"

#include <cstdio>
#include <cstring>

#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "platform/alloc.h"
#include "platform/coding.h"
#include "platform/fatal.h"

namespace gedcom {
namespace {

// Walks the chain that starts at record number `head`, handing each record
// read to `visit`; stops after `maxSteps` records (a chain that loops).
// Returns true when the chain runs into a record that cannot be read.
template <class Visit>
bool walkChain(PagedFile& file, std::int32_t head, std::int64_t maxSteps, Visit visit) {
  unsigned char scratch[kTagRecordSize];
  std::int32_t position = tagRecordPosition(head);
  for (std::int64_t step = 0; step < maxSteps; ++step) {
    const unsigned char* bytes = file.view(position, kTagRecordSize);
    if (!bytes) {
      if (!file.readAt(position, scratch, kTagRecordSize)) return true;
      bytes = scratch;
    }
    const char* name = reinterpret_cast<const char*>(bytes);
    visit(fullNameHash(name, strnlen(name, kXrefMaxLength)), position);
    std::int32_t next = platform::decodeLE32(bytes + 24);
    if (next == 0) return false;
    position = next;
  }
  return false;
}

template <class T>
T* allocateArray(std::size_t count, const char* fileName) {
  void* block = platform::allocate(count * sizeof(T));
  if (!block) platform::fatal(-1, stderr, "Unable to allocate a buffer for %s\n", fileName);
  return static_cast<T*>(block);
}

}  // namespace

std::int64_t chainStepLimit(const PagedFile& file) {
  std::int64_t records = file.size() > kBucketAreaSize ? (file.size() - kBucketAreaSize) / kTagRecordSize : 0;
  return records + 1;
}

void TagChains::build(PagedFile& file, const char* fileName) {
  clear();
  std::int64_t maxSteps = chainStepLimit(file);
  std::int64_t records = maxSteps - 1;
  std::int64_t total = 0;
  // Stopping the count as soon as it is too large keeps looping chains from
  // costing every bucket a walk of the whole file.
  const std::int64_t limit = 2 * records + kBucketCount;
  for (std::int32_t b = 0; b < kBucketCount && total <= limit; ++b) {
    std::int32_t head = getHashPointer(b);
    if (head != 0) walkChain(file, head, maxSteps, [&total](std::uint32_t, std::int32_t) { ++total; });
  }
  if (total > limit) return;

  start_ = allocateArray<std::uint32_t>(kBucketCount + 1, fileName);
  entries_ = allocateArray<Entry>(static_cast<std::size_t>(total) + 1, fileName);
  broken_ = allocateArray<std::uint8_t>(kBucketCount, fileName);
  std::uint32_t used = 0;
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    start_[b] = used;
    broken_[b] = 0;
    std::int32_t head = getHashPointer(b);
    if (head == 0) continue;
    broken_[b] = walkChain(file, head, maxSteps, [this, &used](std::uint32_t hash, std::int32_t position) {
      entries_[used++] = Entry{hash, position};
    });
  }
  start_[kBucketCount] = used;
}

void TagChains::clear() {
  platform::release(start_);
  platform::release(entries_);
  platform::release(broken_);
  start_ = nullptr;
  entries_ = nullptr;
  broken_ = nullptr;
}

}  // namespace gedcom
