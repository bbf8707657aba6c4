// The charts of one GEDCOM file: its start chart, then every queued
// continuation chart, each in a page of its own between the header and
// trailer files.
#pragma once

namespace chart {

/// Indexes `gedcomPath` and makes all its chart pages. The first file of the
/// run opens the name index file and uses the -S number for its start chart;
/// later files take the next free chart number. The last file closes the
/// name index file.
void makeChartsOfFile(const char* gedcomPath, bool firstFile, bool lastFile);

}  // namespace chart
