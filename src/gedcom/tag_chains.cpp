#include "gedcom/tag_chains.h"

#include <cstdio>
#include <cstring>
#include <vector>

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

std::uint32_t nameHashOf(const unsigned char* bytes) {
  const char* name = reinterpret_cast<const char*>(bytes);
  return fullNameHash(name, strnlen(name, kXrefMaxLength));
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
  std::vector<std::uint32_t> lengths(kBucketCount, 0);
  walkChains(
      file, maxSteps,
      [&](std::int32_t bucket, std::int32_t, const unsigned char*) {
        ++lengths[static_cast<std::size_t>(bucket)];
        ++total;
      },
      [](std::int32_t, bool) {}, [&] { return total <= limit; });
  if (total > limit) return;

  start_ = allocateArray<std::uint32_t>(kBucketCount + 1, fileName);
  entries_ = allocateArray<Entry>(static_cast<std::size_t>(total) + 1, fileName);
  broken_ = allocateArray<std::uint8_t>(kBucketCount, fileName);
  std::uint32_t used = 0;
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    start_[b] = used;
    broken_[b] = 0;
    used += lengths[static_cast<std::size_t>(b)];
  }
  start_[kBucketCount] = used;
  // Each chain fills its own stretch, in its order, as far as it was counted.
  std::vector<std::uint32_t> filled(kBucketCount, 0);
  walkChains(
      file, maxSteps,
      [&](std::int32_t bucket, std::int32_t position, const unsigned char* bytes) {
        auto b = static_cast<std::size_t>(bucket);
        if (filled[b] < lengths[b]) entries_[start_[bucket] + filled[b]++] = Entry{nameHashOf(bytes), position};
      },
      [this](std::int32_t bucket, bool unreadable) { broken_[bucket] = unreadable ? 1 : 0; }, [] { return true; });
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
