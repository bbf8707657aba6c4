// What a record's header line gives the index (internal to the module): its
// cross-reference and what the record counts as, the entries made of it, and
// whether a tag was seen before. The builder and the proof of reused index
// files take lines alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gedcom/index_format.h"
#include "gedcom/tag_key.h"
#include "platform/alloc.h"
#include "platform/filestatus.h"

namespace gedcom {

/// A level-0 record line as the index takes it.
struct RecordHeader {
  TagKey key;       // its cross-reference
  bool individual;  // the text after it holds "INDI": a RIN
  bool family;      // it holds "FAM": an MRIN
};

/// The header of the record line `line` (as RecordLineScanner gives it: a
/// level-0 line with two '@'s).
RecordHeader recordHeaderOf(const char* line);

/// The entry of the rin or mrin file for the record of tag `key` at `position`.
void encodeRinEntry(const TagKey& key, std::int32_t position, unsigned char (&out)[kRinRecordSize]);

/// The tag record of the record of tag `key` at `position`, RIN or MRIN
/// `number`, linked to nothing.
HashTagRecord tagRecordOf(const TagKey& key, std::int32_t position, std::int32_t number);

/// Ends the run: no memory to index the GEDCOM file `gedcomPath`.
[[noreturn]] void failIndexMemory(const char* gedcomPath);

/// Whether the GEDCOM file `gedcomPath` differs in date or size from
/// `before`, what it was as its reading began; a file that cannot be looked
/// at any more ends the run.
bool changedSince(const char* gedcomPath, const platform::FileStatus& before);

/// Whether a tag of the common form prefix and number ("I12") was seen: a bit
/// by number for each of the first few prefixes met. Tags in file order fill
/// these maps from one end, where looking names up in a hash table would jump
/// all over it. Which tags are kept here depends on nothing but the tag and
/// the prefixes met before it, so a tag seen again is always looked for here
/// (the others are left to a table of names).
class NumberedTagsSeen {
 public:
  NumberedTagsSeen() = default;
  ~NumberedTagsSeen() {
    for (Map& map : maps_) platform::release(map.bits);
  }
  NumberedTagsSeen(const NumberedTagsSeen&) = delete;
  NumberedTagsSeen& operator=(const NumberedTagsSeen&) = delete;

  enum class Outcome { kNotHere, kNew, kSeen, kNoMemory };
  /// Notes the tag `key` when it is kept here; kNotHere for any other tag.
  Outcome note(const TagKey& key);

 private:
  // Numbers beyond this go to the table of names: a map stays at most 1 MiB.
  static constexpr std::uint32_t kNumberLimit = std::uint32_t{1} << 23;
  static constexpr int kMaps = 4;
  struct Map {
    std::uint32_t prefix = 0;
    std::size_t words = 0;
    std::uint64_t* bits = nullptr;
  };
  bool cover(Map& map, std::uint32_t number);

  Map maps_[kMaps];
  int used_ = 0;
};

}  // namespace gedcom
