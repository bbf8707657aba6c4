// Checks that an open index belongs to its GEDCOM file (internal to the
// module). Index files damaged by something else, or left from another
// version of the GEDCOM file with the same time stamp, are trusted by the
// rebuild test; these checks catch them where a lookup leads astray, so that
// no chart is drawn from records the index does not really name.
#pragma once

#include <cstdint>

#include "gedcom/tag_key.h"

namespace gedcom {

/// Ends the run when the rin or mrin file holds more entries than the open
/// GEDCOM file has room for records (each takes a line of 7 bytes or more).
void checkRecordCounts();

/// Ends the run unless the line from `line` up to `end` (read at the offset
/// that the rin or mrin file gave, `read` false when nothing could be read
/// there) is the header line of the record whose cross-reference is `name`.
void checkRecordHeader(bool read, const char* line, const char* end, const char* name);

/// Ends the run unless `number`, found for the tag `key`, is the RIN or MRIN
/// of a record of that tag.
void checkReferenceNumber(std::int32_t number, const TagKey& key);

/// `key` was not found: ends the run if its bucket's chain holds a record of
/// another bucket, is broken off, or loops, for then the index is damaged.
void checkMissedReference(const TagKey& key);

}  // namespace gedcom
