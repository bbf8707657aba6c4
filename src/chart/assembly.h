// One chart: fifteen positions of four generations drawn into the open page,
// continuation charts queued for the fourth generation.
//
// Per GEDCOM file the caller opens the start page (copying "ped_hdr.txt"),
// calls createContinuationFile and createPlacementFile, sets chartRun()'s
// currentChart, rootGeneration 1 and chartsMade 0, opens the name index (first file only),
// calls makeChart, then for each readContinuation(chartsMade - 1) closes the
// page with "ped_tail.txt", opens the record's page and calls makeChart again.
// A later file's start chart takes its number from takeChartNumber().
#pragma once

#include <cstdint>
#include <string>

namespace chart {

/// Draws the chart of person 1 `rootRin` (with spouse `spouseRin`) onto the
/// end of `page`.
void makeChart(std::string& page, std::int32_t rootRin, std::int32_t spouseRin);

}  // namespace chart
