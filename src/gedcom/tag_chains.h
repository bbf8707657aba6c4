// The chains of the open tag index file, walked once when the index is
// opened and kept as one table of every record that a lookup can find: a
// tag is found in the chain of its own bucket, as the first record of that
// chain with its name. A lookup then costs one hash of the tag and one
// compare, with the same outcome as walking the chain through the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gedcom/index_format.h"
#include "gedcom/paged_file.h"
#include "gedcom/tag_key.h"

namespace gedcom {

/// The most records a chain of `file` can hold (one more than the file has):
/// a walk that goes on longer is caught in a loop.
std::int64_t chainStepLimit(const PagedFile& file);

/// Splits a key of the common form "I123" (one to four characters that are
/// not digits, then a number of one to nine digits without a leading zero)
/// into its `prefix` (the characters' bytes, first the highest) and `number`;
/// false for any other key. Keys of that form differ in one or the other.
inline bool numberedTag(const TagKey& key, std::uint32_t& prefix, std::uint32_t& number) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  prefix = 0;
  for (; i < 4 && key.name[i] != '\0' && !isDigit(key.name[i]); ++i) {
    prefix = prefix << 8 | static_cast<unsigned char>(key.name[i]);
  }
  if (i == 0 || !isDigit(key.name[i]) || (key.name[i] == '0' && isDigit(key.name[i + 1]))) return false;
  std::size_t first = i;
  std::uint32_t value = 0;
  for (; isDigit(key.name[i]); ++i) {
    if (i - first == 9) return false;
    value = value * 10 + static_cast<std::uint32_t>(key.name[i] - '0');
  }
  if (key.name[i] != '\0') return false;
  number = value;
  return true;
}

class TagChains {
 public:
  struct Entry {
    std::int32_t offset;  // position of the record in the GEDCOM file
    std::int32_t number;  // RIN, MRIN or 0
    // 0: no record; kUsed: the record kept for its name; kChecked also: its
    // number was found to name an entry of the rin or mrin file with its name.
    std::uint32_t state;
  };
  static constexpr std::uint32_t kUsed = 1;
  static constexpr std::uint32_t kChecked = 2;

  TagChains() = default;
  ~TagChains() { clear(); }
  TagChains(const TagChains&) = delete;
  TagChains& operator=(const TagChains&) = delete;

  /// Walks the chain of every bucket of `file` from the current bucket heads.
  /// Damaged files whose chains would take far more entries than the file
  /// has records are left to plain chain walks (ready() stays false).
  void build(PagedFile& file, const char* fileName);
  /// Forgets the chains.
  void clear();
  bool ready() const { return slots_ != nullptr; }

  /// The record a lookup of `key` finds, or nullptr.
  Entry* find(const TagKey& key) const {
    std::uint32_t number = 0;
    if (const Numbered* table = numberedTable(key, number)) {
      if (number >= table->size) return nullptr;
      Entry& cell = table->cell[number];
      return cell.state != 0 ? &cell : nullptr;
    }
    std::uint64_t h = hashOf(key);
    const std::uint32_t fragment = static_cast<std::uint32_t>(h) & ~indexMask_;
    for (std::size_t slot = slotOf(h);; slot = (slot + 1) & mask_) {
      std::uint32_t held = slots_[slot];
      if (held == 0) return nullptr;
      if ((held & ~indexMask_) != fragment) continue;
      std::size_t index = (held & indexMask_) - 1;
      if (keys_[index] == key) return &entries_[index];
    }
  }
  /// True when the chain of `bucket` ends in a record that cannot be read.
  bool broken(std::int32_t bucket) const { return broken_[bucket] != 0; }

 private:
  // Most tags are a prefix and a number ("I12", "F7"); the records of up to
  // four prefixes are kept in arrays by number, where the tags of nearby
  // numbers (one chart's families, say) lie side by side and a lookup costs
  // no hash and no compare. Each array holds every kept tag of its prefix.
  struct Numbered {
    std::uint32_t prefix;
    std::uint32_t size;
    Entry* cell;            // by number
    std::uint32_t* order;   // while building: the chain step of each cell's record
  };
  static constexpr int kNumberedPrefixes = 4;
  enum class FileOrderBuild { kDone, kTooLong, kOddRecords };
  enum class Keep { kAdded, kKnown, kFull };
  struct PrefixCounts;

  static std::uint64_t hashOf(const TagKey& key);
  std::size_t slotOf(std::uint64_t h) const { return static_cast<std::size_t>(h >> 32) & mask_; }
  /// The array of the prefix of `key` (its number in `number`), or nullptr.
  const Numbered* numberedTable(const TagKey& key, std::uint32_t& number) const {
    std::uint32_t prefix = 0;
    if (numberedCount_ == 0 || !numberedTag(key, prefix, number)) return nullptr;
    for (int i = 0; i < numberedCount_; ++i) {
      if (numbered_[i].prefix == prefix) return &numbered_[i];
    }
    return nullptr;
  }
  static std::size_t slotCapacity(std::uint64_t keys);
  void allocateEntries(std::size_t entryCount, const char* fileName);
  void allocateSlots(std::size_t capacity, const char* fileName);
  void allocateNumbered(const PrefixCounts& counts, const char* fileName);
  void releaseBuildOrders();
  FileOrderBuild buildInFileOrder(PagedFile& file, std::int64_t records, const char* fileName);
  bool followForwardChains(PagedFile& file, std::int64_t records, std::uint32_t* order, PrefixCounts& counts,
                           const char* fileName);
  FileOrderBuild walkInAnyOrder(PagedFile& file, std::int64_t records, std::uint32_t* order, PrefixCounts& counts);
  FileOrderBuild fillInFileOrder(PagedFile& file, std::int64_t records, const std::uint32_t* order,
                                 const PrefixCounts& counts, const char* fileName);
  bool buildInWalkOrder(PagedFile& file, std::int64_t records, const char* fileName);
  static TagKey keyOf(const unsigned char* bytes);
  static Entry entryOf(const unsigned char* bytes);
  void keepFirstByNumber(const Numbered& table, std::uint32_t number, const Entry& entry, std::uint32_t order);
  Keep keepFirstOfName(const TagKey& key, const Entry& entry, std::uint32_t order);

  // A slot holds 0 (free) or the number (from 1) of an entry in its low bits,
  // under bits of the hash of the entry's key that tell most other keys
  // apart without reading the key. Kept small, the slots stay in the
  // processor's caches.
  std::uint32_t* slots_ = nullptr;  // mask_ + 1 slots, at most three quarters used
  std::size_t mask_ = 0;
  std::uint32_t indexMask_ = 0;  // the bits of a slot that number the entry
  // The records of the tags that no array by number holds, with their keys.
  Entry* entries_ = nullptr;
  TagKey* keys_ = nullptr;
  std::uint32_t* entryOrder_ = nullptr;  // while building: chain step of each entry's record
  std::size_t entryCount_ = 0;           // room in entries_
  std::size_t used_ = 0;                 // entries held

  Numbered numbered_[kNumberedPrefixes] = {};
  int numberedCount_ = 0;
  std::uint8_t* broken_ = nullptr;
};

inline std::uint64_t TagChains::hashOf(const TagKey& key) {
  std::uint64_t w0, w1;
  std::uint32_t w2;
  __builtin_memcpy(&w0, key.name, 8);
  __builtin_memcpy(&w1, key.name + 8, 8);
  __builtin_memcpy(&w2, key.name + 16, 4);
  std::uint64_t h = (w0 * 0x9E3779B97F4A7C15ull) ^ (w1 * 0xC2B2AE3D27D4EB4Full) ^ (w2 * 0x165667B19E3779F9ull);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 29);
}

}  // namespace gedcom
