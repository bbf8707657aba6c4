#include "chart/settings.h"

#include <cstdint>
#include <cstdio>

#include "chart/chart_state.h"
#include "platform/fatal.h"

namespace chart {

ChartSettings theSettings;

void resetSettings() { settings() = ChartSettings{}; }

std::int16_t takeChartNumber() {
  ChartSettings& s = settings();
  ChartRun& run = chartRun();
  std::int32_t number = run.chartNumbersUsedUp ? INT16_MAX + 1 : s.continuingChart;
  // The start page keeps its number; a continuation chart must not overwrite it.
  if (number == s.startChart) ++number;
  if (number > INT16_MAX) {
    platform::fatal(-1, stderr, "Chart number would pass %d. Aborting\n", INT16_MAX);
  }
  if (number == INT16_MAX) {
    run.chartNumbersUsedUp = true;
    s.continuingChart = INT16_MAX;
  } else {
    s.continuingChart = static_cast<std::int16_t>(number + 1);
  }
  return static_cast<std::int16_t>(number);
}

}  // namespace chart
