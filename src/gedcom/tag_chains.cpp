#include "gedcom/tag_chains.h"

#include <cstdio>
#include <cstring>

#include "gedcom/allocation.h"
#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "platform/alloc.h"
#include "platform/bytes.h"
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
// record read (its bucket, position, step in the chain from 0, and bytes)
// and `end` the bucket of each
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
      const unsigned char* bytes = file.bytesAt(lane.position, kTagRecordSize, scratch);
      bool unreadable = bytes == nullptr;
      bool done = unreadable;
      if (!unreadable) {
        visit(lane.bucket, lane.position, lane.steps, bytes);
        std::int32_t next = storedNext(bytes);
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

// Length of the name that begins a record.
std::size_t storedNameLength(const unsigned char* record) {
  return platform::zeroAt(reinterpret_cast<const char*>(record), kXrefMaxLength);
}

// Stopping the walks as soon as they are too long keeps looping chains from
// costing every bucket a walk of the whole file.
std::int64_t visitLimit(std::int64_t records) { return 2 * records + kBucketCount; }

}  // namespace

std::int64_t chainStepLimit(const PagedFile& file) {
  std::int64_t records = file.size() > kBucketAreaSize ? (file.size() - kBucketAreaSize) / kTagRecordSize : 0;
  return records + 1;
}

// The numbered tags met (numberedTag) of each of the first few prefixes,
// and how many tags are of no counted prefix.
struct TagChains::PrefixCounts {
  std::uint32_t prefix[kNumberedPrefixes] = {};
  std::uint64_t highest[kNumberedPrefixes] = {};
  std::uint64_t count[kNumberedPrefixes] = {};
  int seen = 0;
  std::uint64_t others = 0;

  void note(const TagKey& key) {
    std::uint32_t tagPrefix = 0;
    std::uint32_t number = 0;
    if (numberedTag(key, tagPrefix, number)) {
      int i = 0;
      while (i < seen && prefix[i] != tagPrefix) ++i;
      if (i == seen && seen < kNumberedPrefixes) prefix[seen++] = tagPrefix;
      if (i < seen) {
        if (number > highest[i]) highest[i] = number;
        ++count[i];
        return;
      }
    }
    ++others;
  }
};

void TagChains::build(PagedFile& file, const char* fileName) {
  clear();
  std::int64_t records = chainStepLimit(file) - 1;
  FileOrderBuild outcome = buildInFileOrder(file, records, fileName);
  releaseBuildOrders();
  if (outcome == FileOrderBuild::kDone) return;
  clear();
  if (outcome == FileOrderBuild::kTooLong) return;
  // Links of a damaged file that lead between the records: the records are
  // then kept in the order the walks meet them.
  bool built = buildInWalkOrder(file, records, fileName);
  releaseBuildOrders();
  if (!built) clear();
}

std::size_t TagChains::slotCapacity(std::uint64_t keys) {
  std::size_t capacity = 16;
  while (capacity / 4 * 3 < keys) capacity *= 2;
  return capacity;
}

void TagChains::allocateEntries(std::size_t entryCount, const char* fileName) {
  if (entryCount == 0) entryCount = 1;
  entries_ = allocateArray<Entry>(entryCount, fileName);
  keys_ = allocateArray<TagKey>(entryCount, fileName);
  entryOrder_ = allocateArray<std::uint32_t>(entryCount, fileName);
  entryCount_ = entryCount;
  used_ = 0;
  // Entry numbers (from 1) fill the low bits of a slot.
  indexMask_ = 1;
  while (indexMask_ < entryCount) indexMask_ = indexMask_ << 1 | 1;
}

void TagChains::allocateSlots(std::size_t capacity, const char* fileName) {
  slots_ = allocateArray<std::uint32_t>(capacity, fileName);
  std::memset(slots_, 0, capacity * sizeof *slots_);
  mask_ = capacity - 1;
}

void TagChains::allocateNumbered(const PrefixCounts& counts, const char* fileName) {
  for (int i = 0; i < counts.seen; ++i) {
    // Numbers used thinly would take more room than they save.
    if (counts.highest[i] > 2 * counts.count[i] + 64) continue;
    auto size = static_cast<std::uint32_t>(counts.highest[i] + 1);
    Numbered& table = numbered_[numberedCount_++];
    table = Numbered{counts.prefix[i], size, allocateArray<Entry>(size, fileName),
                     allocateArray<std::uint32_t>(size, fileName)};
    std::memset(table.cell, 0, size * sizeof *table.cell);
  }
}

void TagChains::releaseBuildOrders() {
  platform::release(entryOrder_);
  entryOrder_ = nullptr;
  for (int i = 0; i < numberedCount_; ++i) {
    platform::release(numbered_[i].order);
    numbered_[i].order = nullptr;
  }
}

// The chains are first only followed to note, for each record of the file,
// the step at which the chain of its own bucket first reached it (and to
// count the forms of the names met): in one pass in file order when they all
// run forward, by the walks otherwise. The arrays by number, the entries and
// the slots are then filled in one pass in file order, so that nothing is
// written all over at random. Of two records of one name (both in the chain
// of that name's bucket) the one met first in the chain is kept, as a walk
// through the file would find it.
TagChains::FileOrderBuild TagChains::buildInFileOrder(PagedFile& file, std::int64_t records, const char* fileName) {
  std::size_t count = records > 0 ? static_cast<std::size_t>(records) : 1;
  broken_ = allocateArray<std::uint8_t>(kBucketCount, fileName);
  std::memset(broken_, 0, kBucketCount);
  auto* order = allocateArray<std::uint32_t>(count, fileName);
  std::memset(order, 0, count * sizeof *order);
  PrefixCounts counts;
  FileOrderBuild outcome = FileOrderBuild::kDone;
  if (!followForwardChains(file, records, order, counts, fileName)) {
    std::memset(order, 0, count * sizeof *order);
    std::memset(broken_, 0, kBucketCount);
    counts = PrefixCounts{};
    outcome = walkInAnyOrder(file, records, order, counts);
  }
  if (outcome == FileOrderBuild::kDone) outcome = fillInFileOrder(file, records, order, counts, fileName);
  platform::release(order);
  return outcome;
}

// The builder links every chain forward through the file, each record to a
// later one, no record reached from two places. Then the walks would meet the
// records of a chain in file order, and one pass in file order, carrying each
// chain's bucket from a record to the one it links to, notes the same steps
// (in the same order within each chain) without jumping about the file.
// False, having noted only part, for any other file.
bool TagChains::followForwardChains(PagedFile& file, std::int64_t records, std::uint32_t* order,
                                    PrefixCounts& counts, const char* fileName) {
  constexpr std::uint16_t kNoChain = 0xFFFF;
  static_assert(kBucketCount <= kNoChain, "a bucket fits in 16 bits");
  std::size_t count = records > 0 ? static_cast<std::size_t>(records) : 1;
  auto* chainOf = allocateArray<std::uint16_t>(count, fileName);
  for (std::size_t i = 0; i < count; ++i) chainOf[i] = kNoChain;
  auto indexOf = [records](std::int64_t position) { return tagRecordNumber(position, records) - 1; };
  bool forward = true;
  for (std::int32_t bucket = 0; bucket < kBucketCount && forward; ++bucket) {
    std::int32_t head = getHashPointer(bucket);
    if (head == 0) continue;
    std::int64_t index = indexOf(tagRecordPosition(head));
    forward = index >= 0 && chainOf[index] == kNoChain;
    if (forward) chainOf[index] = static_cast<std::uint16_t>(bucket);
  }
  unsigned char scratch[kTagRecordSize];
  for (std::int64_t index = 0; index < records && forward; ++index) {
    std::uint16_t bucket = chainOf[index];
    if (bucket == kNoChain) continue;
    std::int64_t position = tagRecordStart(index + 1);
    const unsigned char* bytes = file.bytesAt(position, kTagRecordSize, scratch);
    forward = bytes != nullptr;  // else left to the walks
    if (!forward) break;
    const char* name = reinterpret_cast<const char*>(bytes);
    std::size_t length = storedNameLength(bytes);
    if (tagBucket(name, length) == bucket) {
      order[index] = static_cast<std::uint32_t>(index + 1);
      counts.note(tagKeyOf(name, length));
    }
    std::int32_t next = storedNext(bytes);
    if (next == 0) continue;
    std::int64_t following = indexOf(next);
    forward = following > index && chainOf[following] == kNoChain;
    if (forward) chainOf[following] = bucket;
  }
  platform::release(chainOf);
  return forward;
}

// The walks note, for each record of the file, the step at which the chain
// of its own bucket first reached it.
TagChains::FileOrderBuild TagChains::walkInAnyOrder(PagedFile& file, std::int64_t records, std::uint32_t* order,
                                                    PrefixCounts& counts) {
  const std::int64_t limit = visitLimit(records);
  std::int64_t total = 0;
  bool odd = false;
  walkChains(
      file, records + 1,
      [&](std::int32_t bucket, std::int32_t position, std::int64_t step, const unsigned char* bytes) {
        ++total;
        // The chain of a bucket only ever finds names of that bucket.
        const char* name = reinterpret_cast<const char*>(bytes);
        std::size_t length = storedNameLength(bytes);
        if (tagBucket(name, length) != bucket) return;
        std::int64_t number = tagRecordNumber(position, records);
        if (number == 0) {
          odd = true;
          return;
        }
        auto index = static_cast<std::size_t>(number - 1);
        if (order[index] != 0) return;
        order[index] = static_cast<std::uint32_t>(step + 1);
        counts.note(tagKeyOf(name, length));
      },
      [this](std::int32_t bucket, bool unreadable) { broken_[bucket] = unreadable ? 1 : 0; },
      [&] { return total <= limit && !odd; });
  if (total > limit) return FileOrderBuild::kTooLong;
  return odd ? FileOrderBuild::kOddRecords : FileOrderBuild::kDone;
}

TagChains::FileOrderBuild TagChains::fillInFileOrder(PagedFile& file, std::int64_t records,
                                                     const std::uint32_t* order, const PrefixCounts& counts,
                                                     const char* fileName) {
  allocateNumbered(counts, fileName);
  // Only tags that no array by number holds need entries and slots.
  std::uint64_t slotted = counts.others;
  for (int i = 0; i < counts.seen; ++i) {
    bool held = false;
    for (int t = 0; t < numberedCount_; ++t) held = held || numbered_[t].prefix == counts.prefix[i];
    if (!held) slotted += counts.count[i];
  }
  allocateEntries(static_cast<std::size_t>(slotted), fileName);
  allocateSlots(slotCapacity(slotted), fileName);
  unsigned char scratch[kTagRecordSize];
  for (std::size_t index = 0; index < static_cast<std::size_t>(records); ++index) {
    if (order[index] == 0) continue;
    std::int64_t position = tagRecordStart(static_cast<std::int64_t>(index) + 1);
    // It was read before; should it fail now, the walks decide alone.
    const unsigned char* bytes = file.bytesAt(position, kTagRecordSize, scratch);
    if (!bytes) return FileOrderBuild::kOddRecords;
    TagKey key = keyOf(bytes);
    Entry entry = entryOf(bytes);
    std::uint32_t number = 0;
    if (const Numbered* table = numberedTable(key, number)) {
      // Only a file changed since it was read has a number past the counted ones.
      if (number >= table->size) return FileOrderBuild::kOddRecords;
      keepFirstByNumber(*table, number, entry, order[index]);
    } else if (keepFirstOfName(key, entry, order[index]) == Keep::kFull) {
      return FileOrderBuild::kOddRecords;
    }
  }
  return FileOrderBuild::kDone;
}

bool TagChains::buildInWalkOrder(PagedFile& file, std::int64_t records, const char* fileName) {
  broken_ = allocateArray<std::uint8_t>(kBucketCount, fileName);
  std::memset(broken_, 0, kBucketCount);
  // Each kept record has a name of its own, so the table needs room for no
  // more records than the file has.
  std::size_t capacity = slotCapacity(static_cast<std::uint64_t>(records > 0 ? records : 0));
  allocateEntries(capacity / 4 * 3, fileName);
  allocateSlots(capacity, fileName);
  const std::int64_t limit = visitLimit(records);
  std::int64_t total = 0;
  bool full = false;
  // Chains are walked in their order, so the first record of a name in its
  // chain is the one kept.
  walkChains(
      file, records + 1,
      [&](std::int32_t bucket, std::int32_t, std::int64_t, const unsigned char* bytes) {
        ++total;
        const char* name = reinterpret_cast<const char*>(bytes);
        if (tagBucket(name, storedNameLength(bytes)) != bucket) return;
        // More names than any sound file has: plain walks then.
        if (keepFirstOfName(keyOf(bytes), entryOf(bytes), 1) == Keep::kFull) full = true;
      },
      [this](std::int32_t bucket, bool unreadable) { broken_[bucket] = unreadable ? 1 : 0; },
      [&] { return total <= limit && !full; });
  if (total > limit || full) return false;
  // The kept records of the commonest prefixes are found by number too.
  PrefixCounts counts;
  for (std::size_t index = 0; index < used_; ++index) counts.note(keys_[index]);
  allocateNumbered(counts, fileName);
  for (std::size_t index = 0; index < used_; ++index) {
    std::uint32_t number = 0;
    const Numbered* table = numberedTable(keys_[index], number);
    if (table && number < table->size) table->cell[number] = entries_[index];
  }
  return true;
}

TagKey TagChains::keyOf(const unsigned char* bytes) {
  return tagKeyOf(reinterpret_cast<const char*>(bytes), storedNameLength(bytes));
}

TagChains::Entry TagChains::entryOf(const unsigned char* bytes) {
  return Entry{storedOffset(bytes), storedNumber(bytes), kUsed};
}

// Puts `entry` in the cell of `number` unless a record met earlier in the
// chain holds it.
void TagChains::keepFirstByNumber(const Numbered& table, std::uint32_t number, const Entry& entry,
                                  std::uint32_t order) {
  Entry& cell = table.cell[number];
  if (cell.state != 0 && table.order[number] <= order) return;
  cell = entry;
  table.order[number] = order;
}

// Gives `entry` an entry and a slot unless its name has one; a record met
// earlier in the chain (a smaller `order`) takes the entry over.
TagChains::Keep TagChains::keepFirstOfName(const TagKey& key, const Entry& entry, std::uint32_t order) {
  std::uint64_t h = hashOf(key);
  const std::uint32_t fragment = static_cast<std::uint32_t>(h) & ~indexMask_;
  for (std::size_t slot = slotOf(h);; slot = (slot + 1) & mask_) {
    std::uint32_t held = slots_[slot];
    if (held == 0) {
      if (used_ == entryCount_) return Keep::kFull;
      entries_[used_] = entry;
      keys_[used_] = key;
      entryOrder_[used_] = order;
      slots_[slot] = fragment | static_cast<std::uint32_t>(++used_);
      return Keep::kAdded;
    }
    if ((held & ~indexMask_) != fragment) continue;
    std::size_t other = (held & indexMask_) - 1;
    if (keys_[other] != key) continue;
    if (entryOrder_[other] > order) {
      entries_[other] = entry;
      entryOrder_[other] = order;
    }
    return Keep::kKnown;
  }
}

void TagChains::clear() {
  releaseBuildOrders();
  for (int i = 0; i < numberedCount_; ++i) platform::release(numbered_[i].cell);
  numberedCount_ = 0;
  platform::release(slots_);
  platform::release(entries_);
  platform::release(keys_);
  platform::release(broken_);
  slots_ = nullptr;
  entries_ = nullptr;
  keys_ = nullptr;
  broken_ = nullptr;
  mask_ = 0;
  indexMask_ = 0;
  entryCount_ = 0;
  used_ = 0;
}

}  // namespace gedcom
