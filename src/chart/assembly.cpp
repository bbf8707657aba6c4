#include "chart/assembly.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "chart/ancestors.h"
#include "chart/bookkeeping.h"
#include "chart/canvas.h"
#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "chart/person_block.h"
#include "chart/privacy.h"
#include "chart/settings.h"
#include "gedcom/records.h"
#include "platform/file_names.h"

namespace chart {

namespace {

constexpr int kFirstOfLastGeneration = 8;
constexpr int kGenerationsPerChart = 4;

struct ChartEntry {
  std::int32_t rin;
  std::uint8_t positionIndex;
};

struct ChartList {
  ChartEntry entries[kPositions];
  int count = 0;
};

bool hasParentOnRecord(std::int32_t rootRin, int position) {
  return hasAncestor(rootRin, 2 * position) || hasAncestor(rootRin, 2 * position + 1);
}

// Replaces the name at `position` by a link to person 1 of a new chart and
// queues that chart.
void queueContinuation(const gedcom::PersonRecord& person, std::int32_t rin, std::int32_t spouseRin,
                       int position) {
  const ChartRun& run = chartRun();
  std::int32_t number = takeChartNumber();
  char name[kNameTextSize];
  std::size_t nameLength = putDrawnName(name, person, nameFieldLengths(person), drawnAsLiving(rin));
  const ChartSlot& slot = chartSlot(position);
  // The link to person 1 of the new chart, the name, " -></A>".
  char opening[kMaxPrefix + platform::kChartLinkMarkup];
  char numberText[platform::kChartNumberRoom];
  std::size_t numberLength = platform::formatChartNumber(numberText, number);
  char* openingEnd = platform::putChartLink(opening, platform::linkPrefix(settings().filePrefix),
                                            std::string_view(numberText, numberLength), 1);
  writeCellLink(slot.row, slot.column, std::string_view(opening, static_cast<std::size_t>(openingEnd - opening)),
                std::string_view(name, nameLength), " -></A>");

  ContinuationRecord record;
  record.rin = rin;
  record.spouseRin = spouseRin;
  record.chart = number;
  record.position = static_cast<std::int16_t>(position);
  record.queuingChart = run.currentChart;
  record.generation = static_cast<std::int16_t>(run.rootGeneration + kGenerationsPerChart);
  appendContinuation(record);
}

}  // namespace

void makeChart(std::string& page, std::int32_t rootRin, std::int32_t spouseRin) {
  ChartRun& run = chartRun();
  initCanvas();
  rememberAncestors(rootRin);
  ChartList list;
  for (int position = 1; position <= kPositions; ++position) {
    // Both records stay in the ancestor memo while the chart is drawn.
    std::int32_t rin;
    const gedcom::PersonRecord* person;
    if (!findRememberedAncestor(rootRin, position, rin, person)) continue;
    const gedcom::PersonRecord* spouse;
    std::int32_t chosenSpouse = chooseRememberedSpouse(rootRin, spouseRin, position, *person, spouse);
    std::int16_t drawnInFull = placePerson(*person, *spouse, position - 1, rin);
    if (drawnInFull && position >= kFirstOfLastGeneration && hasParentOnRecord(rootRin, position)) {
      // Beyond the generation limit the name stays and no chart number is used.
      if (run.rootGeneration + kGenerationsPerChart < settings().maxGenerations) {
        queueContinuation(*person, rin, chosenSpouse, position);
      }
    }
    list.entries[list.count++] = ChartEntry{rin, static_cast<std::uint8_t>(position - 1)};
  }
  // The placements written now change who findRememberedAncestor finds.
  forgetAncestors();
  writeCanvas(page);
  page.push_back('\f');
  for (int i = 0; i < list.count; ++i) {
    writePlacement(ChartPlacement{run.currentChart, list.entries[i].positionIndex, 1}, list.entries[i].rin);
  }
  ++run.chartsMade;
}

}  // namespace chart
