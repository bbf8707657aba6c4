// Sweeps of whole runs, in the manner of SQLite's fault tests: a small run
// in which the Nth open, read, write, close or rename fails (or the Nth
// allocation), for every N up to the run's count, and a run killed at its
// Nth call followed by a run without the fault. The failing call is made by
// a library preloaded into the binary (tests/support/fault_shim.cpp).
//
// A failed run ends with status 255, the failure named with its reason, and
// the folder and TMP as they were, but for complete index files; a run that
// gets over the failure makes exactly the pages of a clean run. After a
// killed run the next one leaves exactly what a clean run leaves.
//
// The sweeps keep to a time budget (PEDCASCADE_SWEEP_SECONDS, 60 by
// default): where every N would take longer, every kth is taken, k as small
// as the budget allows. PEDCASCADE_SWEEP_STRIDE sets k instead.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::endsWith;
using e2e::Workdir;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

using Clock = std::chrono::steady_clock;

// The swept run differs from the one that made the site, so that any page
// it wrote would show.
const std::vector<std::string> kSweptArguments = {"-R", "1", "tree.ged"};

// The files of a flat folder by name, with their bytes and times.
struct FileState {
  std::string bytes;
  std::int64_t modifiedNs;
};
using Folder = std::map<std::string, FileState>;

Folder folderOf(const std::string& dir) {
  Folder files;
  for (const auto& name : listDir(dir)) {
    std::string path = dir + "/" + name;
    files[name] = FileState{fs::is_regular_file(path) ? readFile(path) : "(not a file)", testsupport::modifiedNs(path)};
  }
  return files;
}

// Puts `files` into the empty folder `dir`, times included.
void restore(const Folder& files, const std::string& dir) {
  for (const auto& [name, file] : files) writeFile(dir + "/" + name, file.bytes);
  for (const auto& [name, file] : files) testsupport::setModifiedNs(dir + "/" + name, file.modifiedNs);
}

bool isIndexFile(const std::string& name) {
  for (const auto& extension : e2e::kIndexExtensions) {
    if (name == "tree" + extension) return true;
  }
  return false;
}

// What differs between `actual` and `expected` (bytes only), or nothing.
// Index files that `expected` lacks may be in `actual` when they are those
// of `clean`: a failed run keeps the index files it finished.
std::string differences(const Folder& expected, const Folder& actual, const Folder* clean = nullptr) {
  std::ostringstream problems;
  for (const auto& [name, file] : actual) {
    auto was = expected.find(name);
    if (was != expected.end()) {
      if (was->second.bytes != file.bytes) problems << name << " changed; ";
    } else if (clean && isIndexFile(name) && clean->count(name) && clean->at(name).bytes == file.bytes) {
      continue;
    } else {
      problems << name << " was left; ";
    }
  }
  for (const auto& [name, file] : expected) {
    if (!actual.count(name)) problems << name << " is gone; ";
  }
  return problems.str();
}

std::string tail(const std::string& text) { return text.size() > 300 ? text.substr(text.size() - 300) : text; }

struct Fault {
  std::string kind;  // as the shim names it
  int error;         // errno of the failing call
  bool kill = false;
};

// Whether a failed run named the system's text for the error in a line of
// its own on either stream: after "Reason: ", or as the sort's "Error = %d
// %s" and a rename's message show it.
bool namesTheCause(const RunResult& result, int error) {
  const std::string text = std::strerror(error);
  for (const std::string& line : {"Reason: " + text + "\n", testsupport::numbered("Error = ", error) + "  " + text + "\n",
                                  ": " + text + "\n"}) {
    if (e2e::contains(result.out, line) || e2e::contains(result.err, line)) return true;
  }
  return false;
}

// A failed allocation is no failed system call: it has a message of its own.
bool endsWithAnAllocationMessage(const RunResult& result) {
  std::string last = result.err.empty() ? result.out : result.err;
  return last.find("allocate") != std::string::npos || last.find("memory") != std::string::npos ||
         last.find("Heap dump") != std::string::npos;
}

struct SweepCase {
  const char* name;
  bool withIndex;     // the site holds the index files of the tree
  bool bigSort;       // a tree whose name index takes two runs of the sort and a merge
                      // (the site holds no pages then, and only the sort's calls count)
  bool samePages = false;  // the site's pages are those the swept run makes again, left in place
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class Sweep {
 public:
  /// A site made by a clean run of the tree, and what a clean run of the
  /// swept arguments makes of it.
  explicit Sweep(const SweepCase& site) : bigSort_(site.bigSort) {
    Workdir w;
    if (bigSort_) {
      writeFile(w.file("tree.ged"), e2e::pedigreeGedcom(13, 0));
    } else {
      w.copyIn(testsupport::sourcePath("examples/family.ged"), "tree.ged");
    }
    EXPECT_EQ(w.run(site.samePages ? kSweptArguments : std::vector<std::string>{"tree.ged"}).status, 0);
    for (const auto& name : listDir(w.dir.path())) {
      bool index = isIndexFile(name);
      if ((index && !site.withIndex) || (!index && bigSort_ && endsWith(name, ".html"))) std::remove(w.file(name).c_str());
    }
    before_ = folderOf(w.dir.path());
    RunResult clean = w.run(kSweptArguments);
    EXPECT_EQ(clean.status, 0) << clean.err;
    after_ = folderOf(w.dir.path());
  }

  /// The count of each kind of call in a run without fault, which must itself be clean.
  std::map<std::string, long> counts() {
    Trial trial(before_, bigSort_);
    std::string countsFile = scratch_.file("counts");
    RunOptions o = trial.options({});
    o.env.push_back("PC_FAULT_COUNTS=" + countsFile);
    Clock::time_point start = Clock::now();
    RunResult result = trial.w.run(kSweptArguments, o);
    runTime_ = Clock::now() - start;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(differences(after_, folderOf(trial.w.dir.path())), "");
    std::map<std::string, long> counts;
    std::istringstream lines(testsupport::fileExists(countsFile) ? readFile(countsFile) : "");
    std::string kind;
    long count = 0;
    while (lines >> kind >> count) counts[kind] = count;
    std::remove(countsFile.c_str());
    return counts;
  }

  /// Every `stride`th call of the fault's kind, from the first.
  void run(const Fault& fault, long count) {
    // The sort renames nothing.
    if (count == 0 && bigSort_ && fault.kind == "rename") return;
    ASSERT_GT(count, 0) << "no " << fault.kind << " call was seen; is the library preloaded?";
    long stride = strideFor(count, fault.kill ? 2 : 1);
    std::printf("%s sweep: %ld calls, every %ld%s\n", fault.kind.c_str(), count, stride,
                stride == 1 ? "" : " (within the time budget)");
    int reported = 0;
    for (long n = 1; n <= count; n += stride) {
      std::string problem = fault.kill ? killedAt(n) : failedAt(fault, n);
      if (problem.empty()) continue;
      ADD_FAILURE() << fault.kind << " number " << n << ": " << problem;
      if (++reported == 10) return;
    }
  }

 private:
  // A folder holding the site, and a TMP of its own.
  struct Trial {
    Workdir w;
    bool onlyTheSort;
    Trial(const Folder& site, bool onlyTheSort) : onlyTheSort(onlyTheSort) {
      for (const auto& name : listDir(w.dir.path())) std::remove(w.file(name).c_str());
      restore(site, w.dir.path());
    }
    RunOptions options(const std::vector<std::string>& shimSettings) const {
      std::vector<std::string> settings = shimSettings;
      if (onlyTheSort) settings.push_back("PC_FAULT_PATHS=" + w.tmp.path() + "/");
      return testsupport::withFaultShim(w.options(), settings);
    }
  };

  long strideFor(long count, int runsPerTrial) const {
    if (const char* fixed = std::getenv("PEDCASCADE_SWEEP_STRIDE")) return std::max(1L, std::atol(fixed));
    const char* budgetText = std::getenv("PEDCASCADE_SWEEP_SECONDS");
    double budget = budgetText ? std::atof(budgetText) : 60.0;
    // A trial costs about a run and the copying and comparing of a small folder.
    double trial = runsPerTrial * 1.5 * std::chrono::duration<double>(runTime_).count();
    long stride = static_cast<long>(count * trial / budget) + 1;
    return std::max(1L, stride);
  }

  std::string failedAt(const Fault& fault, long n) const {
    Trial trial(before_, bigSort_);
    RunResult result = trial.w.run(
        kSweptArguments, trial.options({"PC_FAULT_KIND=" + fault.kind, testsupport::numbered("PC_FAULT_AT=", n),
                                        testsupport::numbered("PC_FAULT_ERRNO=", fault.error)}));
    Folder now = folderOf(trial.w.dir.path());
    std::string left = listDir(trial.w.tmp.path()).empty() ? "" : "files left in TMP; ";
    if (result.status == 0) return differences(after_, now) + left;
    if (result.status != 255) return testsupport::numbered("status ", result.status) + ": " + result.err;
    std::string problems = differences(before_, now, &after_) + left;
    bool named = fault.kind == "alloc" ? endsWithAnAllocationMessage(result) || namesTheCause(result, fault.error)
                                       : namesTheCause(result, fault.error);
    if (!named) problems += "the cause is not named: " + tail(result.out) + " | " + tail(result.err);
    return problems;
  }

  std::string killedAt(long n) const {
    Trial trial(before_, bigSort_);
    RunResult killed = trial.w.run(kSweptArguments, trial.options({"PC_FAULT_KIND=call", "PC_FAULT_ACTION=kill",
                                                                    testsupport::numbered("PC_FAULT_AT=", n)}));
    if (killed.status != 128 + SIGKILL) return testsupport::numbered("not killed: status ", killed.status);
    RunResult next = trial.w.run(kSweptArguments);
    if (next.status != 0) return testsupport::numbered("the next run ends with ", next.status) + ": " + next.err;
    std::string left = listDir(trial.w.tmp.path()).empty() ? "" : "files left in TMP; ";
    return differences(after_, folderOf(trial.w.dir.path())) + left;
  }

  bool bigSort_;
  TempDir scratch_;
  Folder before_;
  Folder after_;
  Clock::duration runTime_{};
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EachFailingCallEndsTheRunCleanlyOrIsSurvived) {
  Sweep sweep(GetParam());
  std::map<std::string, long> counts = sweep.counts();
  const Fault faults[] = {{"open", EACCES}, {"read", EIO}, {"write", ENOSPC}, {"close", EIO}, {"rename", EIO}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.kind);
    sweep.run(fault, counts[fault.kind]);
  }
}

TEST_P(FaultSweep, EachFailingAllocationEndsTheRunCleanlyOrIsSurvived) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' allocator takes the place of the one the library makes fail";
#endif
  Sweep sweep(GetParam());
  sweep.run(Fault{"alloc", ENOMEM}, sweep.counts()["alloc"]);
}

TEST_P(FaultSweep, TheRunAfterAKilledOneLeavesWhatACleanRunLeaves) {
  Sweep sweep(GetParam());
  sweep.run(Fault{"call", 0, true}, sweep.counts()["call"]);
}

INSTANTIATE_TEST_SUITE_P(Sites, FaultSweep,
                         ::testing::Values(SweepCase{"without_index", false, false},
                                           SweepCase{"with_index", true, false},
                                           SweepCase{"sort_in_two_runs", true, true},
                                           SweepCase{"same_pages", true, false, true}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
