#include "driver/driver.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "chart/cascade.h"
#include "chart/individual_list.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "cmdline/wildcard.h"
#include "driver/options.h"
#include "gedcom/index.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/folder_lock.h"
#include "platform/run_files.h"

namespace driver {

// The progress lines of a big tree make megabytes of standard output; a
// terminal keeps its line buffering so that they still show as they come.
void bufferStandardOutput() {
  static char buffer[1 << 16];
  if (!isatty(fileno(stdout))) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

namespace {

// The bookkeeping files have fixed names in the current folder: a second run
// there would mix its files with ours.
void takeFolder() {
  if (!platform::lockCurrentFolder()) {
    platform::fatal(-1, stderr, "Another run is using this folder (%s). Aborting\n", platform::currentFolderPath());
  }
  platform::discardOnSignals();
}

// -l: the individuals of every file on standard output, and nothing else there.
int listIndividuals(int first, int argc, char** argv) {
  std::FILE* list = platform::divertStandardOutput();
  gedcom::allocateIndexTables();
  for (int i = first; i < argc; ++i) chart::listIndividualsOfFile(argv[i], list);
  gedcom::releaseIndexTables();
  if (std::fflush(list) != 0 || std::ferror(list)) platform::failStandardOutput(errno);
  return 0;
}

}  // namespace

int runProgram(int argc, char** argv) {
  cmdline::dosWld(argc, argv);
  // A program name that is a pattern matching nothing leaves no entry 0.
  if (argc < 1) {
    printUsage("pedcascade");
    platform::exitProgram(-1);
  }
  int first = readOptions(argc, argv);
  if (first >= argc) {
    printUsage(argv[0]);
    platform::exitProgram(-1);
  }
  takeFolder();
  if (chart::settings().listIndividuals) return listIndividuals(first, argc, argv);
  std::printf("Generating chart with options:\n");
  showSettings();
  gedcom::allocateIndexTables();
  for (int i = first; i < argc; ++i) chart::makeChartsOfFile(argv[i], i == first, i + 1 == argc);
  gedcom::releaseIndexTables();
  int status = chart::writeNameIndexPage();
  // Only a run that got through whole replaces the pages of the last one.
  if (status == 0 && !platform::commitPages()) status = -1;
  if (status != 0) platform::discardRunFiles();
  std::fflush(stdout);
  return status == 0 ? 0 : 255;
}

}  // namespace driver
