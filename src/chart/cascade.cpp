#include "chart/cascade.h"

#include <cstdio>
#include <string>

#include "chart/assembly.h"
#include "chart/bookkeeping.h"
#include "chart/chart_state.h"
#include "chart/name_index.h"
#include "chart/privacy.h"
#include "chart/settings.h"
#include "chart/text_copy.h"
#include "gedcom/index.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_names.h"
#include "platform/page_writer.h"

namespace chart {
namespace {

// The header and trailer of every page of one GEDCOM file, read once.
struct PageFrames {
  RepeatedTextCopy header{kChartHeaderFile};
  RepeatedTextCopy trailer{kChartTrailerFile};
};

// Begins the page of `chartNumber` with the header; the page writer creates it.
std::string& openPage(std::int32_t chartNumber, PageFrames& frames) {
  ChartRun& run = chartRun();
  run.pageName = platform::chartPageName(settings().filePrefix, chartNumber);
  std::string& page = platform::beginPage(run.pageName);
  frames.header.copyInto(page);
  return page;
}

// Adds the trailer and hands the page to the page writer.
void closePage(std::string& page, PageFrames& frames) {
  frames.trailer.copyInto(page);
  platform::endPage();
}

[[noreturn]] void noIndividual(const char* shown, const char* gedcomPath) {
  platform::fatal(-1, stderr, "No individual %s in %s. Aborting\n", shown, gedcomPath);
}

// The RIN that -r or -s (`text` as given) names in this file; a
// cross-reference that names no individual of it ends the run.
std::int32_t personOfOption(std::int32_t rin, const std::string& xref, const char* text, const char* gedcomPath) {
  if (xref.empty()) return rin;
  std::int32_t found = gedcom::individualOfXref(xref.c_str());
  if (found == 0) noIndividual(text, gedcomPath);
  return found;
}

// A start person (or spouse, which may be 0 for none) who is no individual
// of the file ends the run; the option's text, or the number of the default.
void requireIndividual(std::int32_t rin, bool noneAllowed, const char* text, const char* gedcomPath) {
  if ((rin >= 1 && rin <= gedcom::rin_max()) || (noneAllowed && rin == 0)) return;
  if (text) noIndividual(text, gedcomPath);
  noIndividual(std::to_string(rin).c_str(), gedcomPath);
}

}  // namespace

void makeChartsOfFile(const char* gedcomPath, bool firstFile, bool lastFile) {
  const ChartSettings& s = settings();
  ChartRun& run = chartRun();
  platform::printOut("Indexing %s\n", gedcomPath);
  gedcom::buildIndex(gedcomPath);
  gedcom::openIndex(gedcomPath);
  std::int32_t startRin = personOfOption(s.startRin, s.startXref, s.startText, gedcomPath);
  std::int32_t spouseRin = personOfOption(s.spouseRin, s.spouseXref, s.spouseText, gedcomPath);
  requireIndividual(startRin, false, s.startText, gedcomPath);
  requireIndividual(spouseRin, true, s.spouseText, gedcomPath);
  judgePedigree(startRin);
  if (firstFile) run.nextChart = s.continuingChart;

  // Later files take fresh numbers so no page of an earlier file is replaced.
  std::int32_t startNumber = firstFile ? s.startChart : takeChartNumber();
  PageFrames frames;
  platform::startPageWriter();
  std::string* page = &openPage(startNumber, frames);
  createContinuationFile();
  createPlacementFile();
  run.currentChart = startNumber;
  run.rootGeneration = 1;
  run.chartsMade = 0;
  platform::printOut("\n");
  if (firstFile) openNameIndexFile();

  makeChart(*page, startRin, spouseRin);
  // The page of a chart stays open until it is known whether another follows.
  ContinuationRecord next;
  while (readContinuation(next, run.chartsMade - 1)) {
    run.currentChart = next.chart;
    run.rootGeneration = next.generation;
    closePage(*page, frames);
    page = &openPage(run.currentChart, frames);
    makeChart(*page, next.rin, next.spouseRin);
  }
  platform::printOut("\n");
  closePage(*page, frames);
  platform::stopPageWriter();

  deleteContinuationFile();
  deletePlacementFile();
  if (lastFile) closeNameIndexFile();
  gedcom::closeIndex(gedcomPath, s.deleteIndex);
}

}  // namespace chart
