// The hash index of a GEDCOM file: building the three index files, loading
// them, and finding records by cross-reference tag, RIN and MRIN.
#pragma once

#include <cstdint>

namespace gedcom {

/// Allocates the bucket table once before the first GEDCOM file; ends the run on failure.
int allocateIndexTables();
/// Releases the bucket table after the last file; ends the run if it was overrun.
void releaseIndexTables();

/// Rebuilds the three index files of `gedcomPath` unless all are up to date.
void buildIndex(const char* gedcomPath);
/// Opens the index files and the GEDCOM file; sets rin_max and max_mrin.
int openIndex(const char* gedcomPath);
/// Closes everything opened by openIndex; deletes the index files if asked.
void closeIndex(const char* gedcomPath, bool deleteFiles);

/// Highest valid RIN and MRIN of the open index.
std::int32_t rin_max();
std::int32_t max_mrin();

}  // namespace gedcom
