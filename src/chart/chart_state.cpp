/*
 * Holds the one shared state object of the chart code, returns it to its starting values, and
 * gives out chart numbers from a counter inside it.
 */
#include "chart/chart_state.h"

#include <cstdio>

#include "platform/fatal.h"

namespace chart {

ChartState theChartState;

ChartCanvas& canvas() { return chartState().canvas; }

void resetChartState() {
  ChartState& state = chartState();
  state.run = ChartRun{};
  state.nameIndexFile.close();
  state.placementFile.close();
  state.placementBytes.clear();
  state.dirtyBegin = state.dirtyEnd = 0;
  state.continuationFile.close();
  state.continuationBytes.clear();
  state.continuationCount = 0;
  state.canvas = ChartCanvas{};
  state.ancestors.active = false;
  state.living = LivingJudgement{};
  state.chartNumber = ChartNumberText{};
  state.indexKeys.clear();
}

std::int32_t takeChartNumber() {
  ChartRun& run = chartRun();
  // Held in 64 bits: after 2147483647 is given out, the counter stands at 2147483648, and the next
  // call ends the run instead of wrapping to a negative number.
  std::int64_t number = run.nextChart;
  // The start page keeps its number; a continuation chart must not overwrite it.
  if (number == settings().startChart) ++number;
  if (number > INT32_MAX) {
    platform::fatal(-1, stderr, "Chart number would pass %d. Aborting\n", INT32_MAX);
  }
  run.nextChart = number + 1;
  return static_cast<std::int32_t>(number);
}

}  // namespace chart
