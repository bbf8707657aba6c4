#include "driver/driver.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

#include "chart/cascade.h"
#include "chart/individual_list.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "cmdline/wildcard.h"
#include "driver/frames.h"
#include "driver/options.h"
#include "gedcom/index.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_names.h"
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
// there would mix its files with ours. The pages' folder (-f site/ped) is
// locked as well, so that two runs never write one site at once.
void takeFolder(bool writesPages) {
  if (!platform::lockCurrentFolder()) {
    platform::fatal(-1, stderr, "Another run is using this folder (%s). Aborting\n", platform::currentFolderPath());
  }
  std::string_view prefix = chart::settings().filePrefix;
  std::string pagesFolder(prefix.substr(0, prefix.size() - platform::linkPrefix(prefix).size()));
  if (writesPages && !pagesFolder.empty() && !platform::lockFolder(pagesFolder.c_str())) {
    platform::fatal(-1, stderr, "Another run is using this folder (%s). Aborting\n",
                    platform::folderPath(pagesFolder.c_str()));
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
  if (answerHelpOrVersion(argc, argv)) return 0;
  cmdline::dosWld(argc, argv);
  // A program name that is a pattern matching nothing leaves no entry 0.
  if (argc < 1) {
    printUsage("pedcascade");
    platform::exitProgram(-1);
  }
  bool endedByDoubleDash = false;
  int first = readOptions(argc, argv, &endedByDoubleDash);
  if (first >= argc) {
    printUsage(argv[0]);
    platform::exitProgram(-1);
  }
  // "tree.ged -r 18" would otherwise draw the tree and then fail on a file named -r.
  const char* misplaced = endedByDoubleDash ? nullptr : misplacedOption(first, argc, argv);
  if (misplaced) {
    platform::fatal(-1, stderr, "Options must come before the GEDCOM file names (%s). Aborting\n", misplaced);
  }
  const bool listing = chart::settings().listIndividuals;
  takeFolder(!listing);
  if (listing) return listIndividuals(first, argc, argv);
  std::printf("Generating chart with options:\n");
  showSettings();
  checkFrames();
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
