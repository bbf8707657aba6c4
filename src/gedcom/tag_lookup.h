// Lookups for the record decoders (internal to the module): a tag in the
// tag index, and the entries of the rin and mrin files.
#pragma once

#include <cstdint>

#include "gedcom/index_format.h"
#include "gedcom/tag_chains.h"

namespace gedcom {

struct TagHit {
  std::int32_t position = 0;  // of the record in the GEDCOM file
  std::int32_t number = 0;    // its RIN, MRIN or 0
  // The kept record when the chains were copied; nullptr after a walk
  // through the file.
  TagChains::Entry* entry = nullptr;
};

/// Finds the record of `key` in the open tag index: its position, number and
/// kept entry; false when it is not there.
bool findTagKey(const TagKey& key, TagHit& hit);

/// The entry of the rin file for `rin`, or of the mrin file for `mrin`; false
/// outside 1 to rin_max or max_mrin, or when the file cannot be read.
bool rinEntry(std::int32_t rin, RinRecord& entry);
bool mrinEntry(std::int32_t mrin, RinRecord& entry);

}  // namespace gedcom
