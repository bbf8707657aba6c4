#include "chart/chart_state.h"

namespace chart {

ChartState theChartState;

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
  state.chartNumber = ChartNumberText{};
  state.indexKeys.clear();
}

}  // namespace chart
