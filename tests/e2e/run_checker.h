// Runs the real pedcascade binary on GEDCOM files in a scratch directory and
// checks what must hold of any correct run: the page frames and 108 chart rows,
// every link landing on an existing anchor of a written page and on the person
// it names, one page per file and per continuation link, nobody lost, the
// index page in order, a clean directory, and index files reused next time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

struct RunSetup {
  std::vector<std::string> files;  // GEDCOM files, relative to the source tree or absolute
  std::int32_t startRin = 1;
  std::int32_t spouseRin = 0;
  std::string prefix = "ped";
  int startChart = 1;
  int continuingChart = 2;
  int maxGenerations = 32767;
  bool showRin = false;
  bool deleteIndex = false;
  std::vector<std::string> stderrLines;  // the only lines standard error may show
  bool missingRecordsReported = false;   // or any "Unable to find ..." of a missing record
  bool strayBytes = false;               // the trees hold bytes that no character set turns into UTF-8

  /// The command line: the options that differ from the defaults, then the file names.
  std::vector<std::string> arguments() const;
  /// Name of a page of this run: prefix, '_', the chart number in at least three digits.
  std::string pageName(int chart) const;
  std::string indexPageName() const { return prefix + "_ndx.html"; }
  /// The folder part of the prefix ("site/" of "site/ped"), where the pages go; links leave it out.
  std::string folder() const { return prefix.substr(0, prefix.rfind('/') + 1); }
  std::string linkPrefix() const { return prefix.substr(folder().size()); }
};

/// A scratch directory with the example frames (their links pointed at this
/// run's index and start pages) and copies of the GEDCOM files, and a fresh
/// TMP directory for the sort.
class RunWorkspace {
 public:
  explicit RunWorkspace(const RunSetup& setup);
  /// Runs pedcascade there with setup.arguments().
  testsupport::RunResult run() const;
  const std::string& dir() const { return dir_.path(); }
  const std::string& tmpDir() const { return tmp_.path(); }
  /// Base names of the GEDCOM copies, as given on the command line.
  const std::vector<std::string>& gedcomNames() const { return names_; }

 private:
  RunSetup setup_;
  testsupport::TempDir dir_;
  testsupport::TempDir tmp_;
  std::vector<std::string> names_;
};

/// The path of one of RunSetup::files.
std::string gedcomPath(const std::string& file);

/// Runs `setup` twice in a fresh workspace and checks both runs (gtest failures).
void checkRun(const RunSetup& setup);

}  // namespace e2e
