// The run's option values, set by the driver and read by the chart code, and
// the chart counters of the run beside them. One instance of each.
#pragma once

#include <cstdint>
#include <string>

namespace chart {

constexpr int kMaxPrefix = 79;

struct ChartSettings {
  std::int32_t startRin = 1;          // -r
  std::int32_t spouseRin = 0;         // -s
  // -r and -s given as a cross-reference: the option's text, resolved in
  // each GEDCOM file; nullptr for a number.
  const char* startXref = nullptr;
  const char* spouseXref = nullptr;
  std::int16_t startChart = 1;        // -S
  std::int16_t continuingChart = 2;   // -C, advanced by every continuation link
  std::int16_t maxGenerations = 32767;  // -m
  std::int16_t showRin = 0;           // -R
  char filePrefix[kMaxPrefix + 1] = "ped";  // -f
  bool deleteIndex = false;           // -d
  bool listIndividuals = false;       // -l
};

/// Where the run stands: the chart being made and the page it goes to. Held
/// in the chart state (chartRun() in chart_state.h).
struct ChartRun {
  std::int16_t currentChart = 0;
  std::int16_t rootGeneration = 1;
  std::int16_t chartsMade = 0;
  std::string pageName;
  /// Chart 32767 has been given out; no number is left.
  bool chartNumbersUsedUp = false;
};

/// The one settings instance of the run, defined in settings.cpp.
extern ChartSettings theSettings;
inline ChartSettings& settings() { return theSettings; }
/// The options back to their defaults (tests; resetChartState resets the run).
void resetSettings();

/// Gives out the next free chart number from continuingChart, skipping
/// startChart, and advances continuingChart. Ends the run when the number would
/// pass 32767.
std::int16_t takeChartNumber();

}  // namespace chart
