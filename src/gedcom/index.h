// The hash index of a GEDCOM file: building the three index files, loading
// them, and finding records by cross-reference tag, RIN and MRIN.
//
// Per GEDCOM file: buildIndex, openIndex, any number of lookups and record
// decodings (records.h), closeIndex. allocateIndexTables comes before the
// first file and releaseIndexTables after the last.
#pragma once

#include <cstdint>

namespace gedcom {

/// Allocates the bucket table once before the first GEDCOM file; ends the run on failure.
void allocateIndexTables();
/// Releases the bucket table after the last file; ends the run if it was overrun.
void releaseIndexTables();

/// Rebuilds the three index files of `gedcomPath` unless all are up to date.
void buildIndex(const char* gedcomPath);
/// Opens the index files and the GEDCOM file; sets rin_max and max_mrin.
void openIndex(const char* gedcomPath);
/// Closes everything opened by openIndex; deletes the index files if asked.
void closeIndex(const char* gedcomPath, bool deleteFiles);

/// Highest valid RIN and MRIN of the open index.
std::int32_t rin_max();
std::int32_t max_mrin();

/// Position of the record of an individual; false outside 1 to rin_max or
/// when the rin file cannot be read.
bool rinToPosition(std::int32_t rin, std::int32_t& position);

/// RIN of the individual that the cross-reference in `text` names (taken as
/// lineXref takes it from a line): the rin file entry that points at the
/// record of that tag. 0 when the tag is not in the index or names no
/// individual.
std::int32_t individualOfXref(const char* text);
/// Copies the cross-reference (without '@') of the individual of RIN `rin`
/// into `out` (20 bytes); false outside 1 to rin_max.
bool xrefOfIndividual(std::int32_t rin, char* out);

/// Tests only: closes every file and gives the module its initial state back
/// (the bucket table is released without its guard check).
void resetModuleState();

}  // namespace gedcom
