// The name index: one line per person drawn in full, collected in "index.$$$",
// sorted and published as "%s_ndx.html".
#pragma once

#include <cstdint>

namespace chart {

/// Opens "index.$$$" for writing, emptying it; ends the run on failure.
void openNameIndexFile();
/// Writes one line and a newline to the open name index file.
void writeNameIndexLine(const char* line);
/// Closes the open name index file.
void closeNameIndexFile();
/// Deletes "index.$$$".
void deleteNameIndexFile();

/// The sort's comparison of two index lines (record references).
std::int16_t compareIndexLines(const char* const* first, const char* const* second);

/// Sorts the name index into the index page; returns 0, or -1 when
/// "temp2.$$$" could not be deleted.
int writeNameIndexPage();

}  // namespace chart
