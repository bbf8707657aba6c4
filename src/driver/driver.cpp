#include "driver/driver.h"

#include <cstdio>

#include "chart/assembly.h"
#include "chart/bookkeeping.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "chart/text_copy.h"
#include "cmdline/wildcard.h"
#include "driver/options.h"
#include "gedcom/index.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace driver {
namespace {

constexpr const char* kPageHeader = "ped_hdr.txt";
constexpr const char* kPageTrailer = "ped_tail.txt";

// Opens the page of `chartNumber` and copies the header into it.
platform::File openPage(int chartNumber) {
  chart::ChartSettings& s = chart::settings();
  chart::formatPageName(s.pageName, s.filePrefix, chartNumber);
  platform::File page = platform::File::open(s.pageName, "w");
  if (!page) platform::fatal(-1, stderr, "Unable to open output file %s. Aborting\n", s.pageName);
  chart::copyTextFile(kPageHeader, page);
  return page;
}

// Adds the trailer and closes the page; a page that could not be written whole ends the run.
void closePage(platform::File& page) {
  chart::copyTextFile(kPageTrailer, page);
  if (!page.close()) platform::fatalWriteError(chart::settings().pageName);
}

// The first file's start chart has the -S number; later files take the next
// free continuation number, so no page of an earlier file is overwritten.
std::int16_t startChartOf(int fileIndex) {
  if (fileIndex == 0) return chart::settings().startChart;
  return chart::takeChartNumber();
}

void makeChartsOfFile(const char* gedcomPath, int fileIndex, bool lastFile) {
  chart::ChartSettings& s = chart::settings();
  std::printf("Indexing %s\n", gedcomPath);
  gedcom::buildIndex(gedcomPath);
  gedcom::openIndex(gedcomPath);

  std::int16_t startNumber = startChartOf(fileIndex);
  platform::File page = openPage(startNumber);
  chart::createContinuationFile();
  chart::createPlacementFile();
  s.currentChart = startNumber;
  s.rootGeneration = 1;
  s.chartsMade = 0;
  std::printf("\n");
  if (fileIndex == 0) chart::openNameIndexFile();

  chart::makeChart(page, s.startRin, s.spouseRin);
  chart::ContinuationRecord next;
  while (chart::readContinuation(next, s.chartsMade - 1)) {
    s.currentChart = next.chart;
    s.rootGeneration = next.generation;
    closePage(page);
    page = openPage(s.currentChart);
    chart::makeChart(page, next.rin, next.spouseRin);
  }
  std::printf("\n");
  closePage(page);

  chart::deleteContinuationFile();
  chart::deletePlacementFile();
  if (lastFile) chart::closeNameIndexFile();
  gedcom::closeIndex(gedcomPath, s.deleteIndex);
}

}  // namespace

int runProgram(int argc, char** argv) {
  cmdline::dosWld(argc, argv);
  int first = readOptions(argc, argv);
  if (first >= argc) {
    printUsage(argv[0]);
    platform::exitProgram(-1);
  }
  std::printf("Generating chart with options:\n");
  showSettings();
  gedcom::allocateIndexTables();
  for (int i = first; i < argc; ++i) makeChartsOfFile(argv[i], i - first, i + 1 == argc);
  gedcom::releaseIndexTables();
  int status = chart::writeNameIndexPage();
  std::fflush(stdout);
  return status == 0 ? 0 : 255;
}

}  // namespace driver
