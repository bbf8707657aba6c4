// The chart code's working state beside the settings: where the run stands,
// the canvas, the bookkeeping files and the open name index file. One instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/canvas.h"
#include "chart/settings.h"
#include "gedcom/records.h"
#include "platform/file.h"
#include "platform/file_names.h"

namespace chart {

/// Where the run stands: the chart being made, the page it goes to, and the
/// next chart number to give out.
struct ChartRun {
  std::int32_t currentChart = 0;
  std::int16_t rootGeneration = 1;
  std::int32_t chartsMade = 0;
  std::string pageName;
  /// From -C at the run's first file on; past INT32_MAX when no number is left.
  std::int64_t nextChart = 0;
};

/// The people found at the positions of the chart being drawn (1 to 31: the
/// chart's own and their parents), for findRememberedAncestor.
struct AncestorMemo {
  static constexpr int kPositions = 32;
  bool active = false;
  std::int32_t rootRin = 0;
  bool known[kPositions] = {};
  std::int16_t found[kPositions] = {};
  std::int32_t rin[kPositions] = {};
  gedcom::PersonRecord person[kPositions] = {};
  /// The spouse of person 1 as read, and a record for results not kept.
  gedcom::PersonRecord spouseOfFirst = {};
  gedcom::PersonRecord spare = {};
};

/// The text of a chart number (platform::formatChartNumber), kept while the chart is drawn.
struct ChartNumberText {
  std::int32_t chart = 0;
  bool made = false;
  char text[platform::kChartNumberRoom] = {};
  std::size_t length = 0;
};

/// What -P knows of the open GEDCOM file's people (privacy.cpp).
struct LivingJudgement {
  /// The last year counted as long ago, taken once per run.
  bool limitTaken = false;
  std::int64_t limit = 0;
  /// Flags by RIN for the start person and their ancestors; empty without -P.
  std::vector<std::uint8_t> status;
};

struct ChartState {
  ChartRun run;
  ChartCanvas canvas{};
  /// Records in "contfile.$$$" (32 bits, so the queue never wraps).
  std::int32_t continuationCount = 0;
  /// "index.$$$" while it is open.
  platform::File nameIndexFile;
  /// "rin_file.$$$", open from its creation to its deletion, and a copy of its
  /// bytes: charts read placements tens of times each, so reads come from the copy.
  platform::File placementFile;
  std::vector<unsigned char> placementBytes;
  /// Bytes of the copy not yet written to the file: [dirtyBegin, dirtyEnd).
  std::size_t dirtyBegin = 0;
  std::size_t dirtyEnd = 0;
  /// "contfile.$$$", open from its creation to its deletion, and a copy of its bytes.
  platform::File continuationFile;
  std::vector<unsigned char> continuationBytes;
  AncestorMemo ancestors;
  LivingJudgement living;
  ChartNumberText chartNumber;
  /// The keys of index lines that are not their own key, made while the
  /// index is sorted (name_index.cpp).
  std::string indexKeys;
};

/// The one state instance of the run, defined in chart_state.cpp. Without the
/// guard of a function-local static: the drawing code asks for it hundreds of
/// thousands of times per run.
extern ChartState theChartState;
inline ChartState& chartState() { return theChartState; }
inline ChartRun& chartRun() { return theChartState.run; }
/// Closes the name index file if open and clears everything (tests).
void resetChartState();

/// Gives out the run's next free chart number, skipping the start chart's
/// (-S). Ends the run when the number would pass 2147483647.
std::int32_t takeChartNumber();

}  // namespace chart
