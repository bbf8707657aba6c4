// The run's option values: set by the driver's readOptions, then only read.
// One instance.
#pragma once

#include <cstdint>
#include <string>

namespace chart {

constexpr int kMaxPrefix = 79;

struct ChartSettings {
  std::int32_t startRin = 1;          // -r
  std::int32_t spouseRin = 0;         // -s
  // -r and -s as given, shown in the settings and in messages; nullptr when
  // not given.
  const char* startText = nullptr;
  const char* spouseText = nullptr;
  // -r and -s given as a cross-reference: the text from its first '@' on
  // (the option's own, or '@' and it), resolved in each GEDCOM file; empty
  // for a number.
  std::string startXref;
  std::string spouseXref;
  std::int32_t startChart = 1;        // -S
  std::int32_t continuingChart = 2;   // -C, the first number takeChartNumber gives
  std::int16_t maxGenerations = 32767;  // -m
  std::int16_t showRin = 0;           // -R
  /// -P: people presumed living are drawn as "Living"; 0 or less is off.
  std::int16_t privateYears = 0;
  char filePrefix[kMaxPrefix + 1] = "ped";  // -f
  bool deleteIndex = false;           // -d
  bool listIndividuals = false;       // -l
};

/// The one settings instance of the run, defined in settings.cpp.
extern ChartSettings theSettings;
/// The settings as the run reads them.
inline const ChartSettings& settings() { return theSettings; }
/// The settings to set: for readOptions, and for tests and fuzzers in its place.
inline ChartSettings& settingsToSet() { return theSettings; }
/// The options back to their defaults (tests; resetChartState resets the run).
void resetSettings();

}  // namespace chart
