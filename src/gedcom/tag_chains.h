// The chains of the open tag index file, walked once when the index is
// opened and kept as one compact list per bucket: the full hash of each
// record's name and the record's position. A lookup then scans its chain in
// one small stretch of memory and reads only a record whose name may match,
// with the same outcome as walking the chain through the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gedcom/paged_file.h"

namespace gedcom {

/// The most records a chain of `file` can hold (one more than the file has):
/// a walk that goes on longer is caught in a loop.
std::int64_t chainStepLimit(const PagedFile& file);

class TagChains {
 public:
  struct Entry {
    std::uint32_t nameHash;  // fullNameHash of the record's name: tags of one bucket differ in it
    std::int32_t position;   // of the record in the tag index file
  };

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
  bool ready() const { return entries_ != nullptr; }

  const Entry* begin(std::int32_t bucket) const { return entries_ + start_[bucket]; }
  const Entry* end(std::int32_t bucket) const { return entries_ + start_[bucket + 1]; }
  /// True when the chain ends in a record that cannot be read.
  bool broken(std::int32_t bucket) const { return broken_[bucket] != 0; }

 private:
  std::uint32_t* start_ = nullptr;  // kBucketCount + 1 offsets into entries_
  Entry* entries_ = nullptr;
  std::uint8_t* broken_ = nullptr;
};

}  // namespace gedcom
