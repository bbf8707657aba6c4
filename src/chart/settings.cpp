#include "chart/settings.h"

#include <cstdio>

namespace chart {

ChartSettings& settings() {
  static ChartSettings instance;
  return instance;
}

void resetSettings() { settings() = ChartSettings{}; }

void formatPageName(char* out, const char* prefix, int chart) {
  std::snprintf(out, sizeof(ChartSettings::pageName), "%s_%3.3d.html", prefix, chart);
}

}  // namespace chart
