// Tag lookups by key for the record decoders (internal to the module): the
// same search as findTag, telling also which kept record was found.
#pragma once

#include <cstdint>

#include "gedcom/tag_chains.h"

namespace gedcom {

struct TagHit {
  std::int32_t position = 0;  // of the record in the GEDCOM file
  std::int32_t number = 0;    // its RIN, MRIN or 0
  // The kept record when the chains were copied; nullptr after a walk
  // through the file.
  TagChains::Entry* entry = nullptr;
};

/// Finds the record of `key` as findTag does; false when it is not there.
bool findTagKey(const TagKey& key, TagHit& hit);

}  // namespace gedcom
