// The temporary files that link the charts of one GEDCOM file: where each
// person was last placed ("rin_file.$$$") and the queue of continuation charts
// ("contfile.$$$"). Both stay open from their creation to their deletion with
// a copy of their bytes in memory, from which every read is served; the file
// is written behind, in blocks.
#pragma once

#include <cstdint>

namespace chart {

struct ChartPlacement {
  std::int32_t chart = 0;
  std::uint8_t positionIndex = 0;  // position number - 1
  std::uint8_t placed = 0;
};

struct ContinuationRecord {
  std::int32_t rin = 0;
  std::int32_t spouseRin = 0;
  std::int32_t chart = 0;
  std::int16_t position = 0;
  std::int32_t queuingChart = 0;
  std::int16_t generation = 0;
};

/// Creates "rin_file.$$$" with rin_max + 1 zero entries.
void createPlacementFile();
/// Reads the placement of `rin`; 1 on success, 0 when the seek fails.
int readPlacement(ChartPlacement& entry, std::int32_t rin);
/// Writes the placement of `rin`; 1 on success, 0 when the seek fails.
int writePlacement(const ChartPlacement& entry, std::int32_t rin);
/// Deletes "rin_file.$$$"; a missing file is no failure.
void deletePlacementFile();
/// Brings both files up to date with every placement and record written.
/// Placements reach the file in one write when it is deleted or the program
/// ends, records in blocks; only something that reads a file in between (a
/// test) needs this.
void flushBookkeeping();

/// Creates "contfile.$$$" empty and sets the record count to 0.
void createContinuationFile();
/// Appends one record to the queue.
void appendContinuation(const ContinuationRecord& record);
/// Reads record `n` (from 0); 0 when there is no such record.
int readContinuation(ContinuationRecord& record, std::int32_t n);
/// Deletes "contfile.$$$"; a missing file is no failure.
void deleteContinuationFile();

}  // namespace chart
