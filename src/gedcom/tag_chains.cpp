#include "gedcom/tag_chains.h"

#include <cstdio>
#include <cstring>

#include "gedcom/allocation.h"
#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "platform/alloc.h"
#include "platform/coding.h"
#include "platform/fatal.h"

namespace gedcom {
namespace {

// Chains are walked several at a time, one record of each in turn: a walk
// waits on memory at every step (each record names the next), and walks side
// by side wait together. Every chain is still walked on its own, in order.
constexpr int kLanes = 16;

struct Lane {
  std::int32_t bucket = -1;  // -1: free
  std::int32_t position = 0;
  std::int64_t steps = 0;
};

// Walks the chains of all buckets from their heads, handing `visit` each
// record read (its bucket, position and bytes) and `end` the bucket of each
// chain that ended, with true when it ran into a record that cannot be read.
// A chain stops after `maxSteps` records (it loops). `keepGoing` is asked
// after each chain and stops the walks when false.
template <class Visit, class End, class KeepGoing>
void walkChains(PagedFile& file, std::int64_t maxSteps, Visit visit, End end, KeepGoing keepGoing) {
  Lane lanes[kLanes];
  std::int32_t nextBucket = 0;
  int busy = 0;
  auto fill = [&](Lane& lane) {
    lane.bucket = -1;
    while (nextBucket < kBucketCount) {
      std::int32_t bucket = nextBucket++;
      std::int32_t head = getHashPointer(bucket);
      if (head == 0) continue;
      lane = Lane{bucket, tagRecordPosition(head), 0};
      file.prefetch(lane.position);
      ++busy;
      return;
    }
  };
  for (Lane& lane : lanes) fill(lane);
  unsigned char scratch[kTagRecordSize];
  while (busy > 0) {
    for (Lane& lane : lanes) {
      if (lane.bucket < 0) continue;
      const unsigned char* bytes = file.view(lane.position, kTagRecordSize);
      bool unreadable = false;
      if (!bytes) {
        unreadable = !file.readAt(lane.position, scratch, kTagRecordSize);
        bytes = scratch;
      }
      bool done = unreadable;
      if (!unreadable) {
        visit(lane.bucket, lane.position, bytes);
        std::int32_t next = platform::decodeLE32(bytes + 24);
        done = next == 0 || ++lane.steps >= maxSteps;
        lane.position = next;
        if (!done) file.prefetch(next);
      }
      if (!done) continue;
      end(lane.bucket, unreadable);
      --busy;
      if (!keepGoing()) return;
      fill(lane);
    }
  }
}

// Bucket of a name of `length` characters.
std::int32_t bucketOfName(const char* name, std::size_t length) {
  return static_cast<std::int32_t>(hashBytes(name, length) % kHashModulus % kBucketCount);
}

}  // namespace

std::int64_t chainStepLimit(const PagedFile& file) {
  std::int64_t records = file.size() > kBucketAreaSize ? (file.size() - kBucketAreaSize) / kTagRecordSize : 0;
  return records + 1;
}

TagKey tagKeyOf(const char* text, std::size_t length) {
  TagKey key = {};
  if (length > kXrefMaxLength) length = kXrefMaxLength;
  std::memcpy(key.name, text, length);
  return key;
}

TagKey tagKeyOf(const char* tag) { return tagKeyOf(tag, strnlen(tag, kXrefMaxLength)); }

void TagChains::build(PagedFile& file, const char* fileName) {
  clear();
  std::int64_t maxSteps = chainStepLimit(file);
  std::int64_t records = maxSteps - 1;
  // Each kept record has a name of its own, so the table needs room for no
  // more records than the file has.
  std::size_t capacity = 16;
  while (capacity / 4 * 3 < static_cast<std::size_t>(records)) capacity *= 2;
  slots_ = allocateArray<Entry>(capacity, fileName);
  std::memset(slots_, 0, capacity * sizeof(Entry));
  mask_ = capacity - 1;
  broken_ = allocateArray<std::uint8_t>(kBucketCount, fileName);
  std::memset(broken_, 0, kBucketCount);
  std::int64_t total = 0;
  // Stopping the walks as soon as they are too long keeps looping chains
  // from costing every bucket a walk of the whole file.
  const std::int64_t limit = 2 * records + kBucketCount;
  // A chain is walked in its order, so the first record of a name in its
  // chain is the one kept, as a walk through the file would find it.
  walkChains(
      file, maxSteps,
      [&](std::int32_t bucket, std::int32_t, const unsigned char* bytes) {
        ++total;
        // The chain of a bucket only ever finds names of that bucket.
        const char* name = reinterpret_cast<const char*>(bytes);
        std::size_t length = strnlen(name, kXrefMaxLength);
        if (bucketOfName(name, length) == bucket) add(tagKeyOf(name, length), bytes);
      },
      [this](std::int32_t bucket, bool unreadable) { broken_[bucket] = unreadable ? 1 : 0; },
      [&] { return total <= limit; });
  if (total > limit) clear();
}

void TagChains::add(const TagKey& key, const unsigned char* bytes) {
  std::size_t slot = slotOf(key);
  for (; slots_[slot].state != 0; slot = (slot + 1) & mask_) {
    if (sameKey(slots_[slot].key, key)) return;
  }
  slots_[slot] = Entry{key, platform::decodeLE32(bytes + 20), platform::decodeLE32(bytes + 28), kUsed};
}

void TagChains::clear() {
  platform::release(slots_);
  platform::release(broken_);
  slots_ = nullptr;
  broken_ = nullptr;
  mask_ = 0;
}

}  // namespace gedcom
