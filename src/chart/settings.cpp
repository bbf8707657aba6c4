/*
 * Holds the run's one settings object and restores its defaults.
 */
#include "chart/settings.h"

namespace chart {

ChartSettings theSettings;

void resetSettings() { settingsToSet() = ChartSettings{}; }

}  // namespace chart
