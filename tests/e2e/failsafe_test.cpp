// A run that fails or is interrupted changes nothing of the site an earlier
// run left: every failure point and every signal leaves the folder byte for
// byte as it was, and no temporary file, there or in TMP. Also: one run per
// folder, and standard output and error in the order they were written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::Workdir;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::writeFile;

// Every file below `dir` by its path from there, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    files[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "(folder)";
  }
  return files;
}

void expectSameFiles(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  for (const auto& [name, bytes] : after) {
    auto was = before.find(name);
    if (was == before.end()) {
      ADD_FAILURE() << name << " was left behind";
    } else {
      EXPECT_TRUE(was->second == bytes) << name << " changed";
    }
  }
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << name << " is gone";
}

// A folder holding the good site of a clean run of a tree, in pages of two
// prefixes (one of them in a subfolder), and its recorded bytes. Failing runs
// use -R 1, so that any page they wrote would differ from the site's.
struct GoodSite {
  Workdir w;
  std::map<std::string, std::string> recorded;

  explicit GoodSite(const std::string& gedcom = e2e::exampleTree()) {
    writeFile(w.file("tree.ged"), gedcom);
    fs::create_directory(w.file("site"));
    EXPECT_EQ(w.run({"tree.ged"}).status, 0);
    EXPECT_EQ(w.run({"-f", "site/ped", "tree.ged"}).status, 0);
    recorded = snapshot(w.dir.path());
  }
  void expectUnchanged() const {
    expectSameFiles(recorded, snapshot(w.dir.path()));
    EXPECT_TRUE(listDir(w.tmp.path()).empty()) << "left in TMP: " << listDir(w.tmp.path()).front();
  }
};

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(GoodSite&)> cause;  // makes the fault
  std::function<void(GoodSite&)> mend;   // takes the fault away again
  std::string err;                       // all of standard error, or its start when it ends in "..."
  long fileSizeLimit = -1;
};

void expectError(const std::string& err, const std::string& expected) {
  const std::string more = "...";
  if (e2e::endsWith(expected, more)) {
    EXPECT_EQ(err.rfind(expected.substr(0, expected.size() - more.size()), 0), 0u) << err;
  } else {
    EXPECT_EQ(err, expected);
  }
}

std::function<void(GoodSite&)> removeFrame(const std::string& frame) {
  return [frame](GoodSite& site) { std::remove(site.w.file(frame).c_str()); };
}
std::function<void(GoodSite&)> restoreFrame(const std::string& frame) {
  return [frame](GoodSite& site) { writeFile(site.w.file(frame), site.recorded.at(frame)); };
}
void nothing(GoodSite&) {}

std::vector<FailureCase> failureCases() {
  std::vector<FailureCase> cases;
  for (const char* frame : {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"}) {
    for (const char* prefix : {"ped", "site/ped"}) {
      cases.push_back({frame, {"-R", "1", "-f", prefix, "tree.ged"}, removeFrame(frame), restoreFrame(frame),
                       std::string("Unable to open input file ") + frame +
                           ". Aborting\nReason: No such file or directory\n..."});
    }
  }
  cases.push_back({"an option after the file name", {"-R", "1", "tree.ged", "-r", "5"}, nothing, nothing,
                   "Options must come before the GEDCOM file names (-r). Aborting\n"});
  cases.push_back({"a continuation page that cannot be created",
                   {"-R", "1", "tree.ged"},
                   [](GoodSite& site) {
                     std::remove(site.w.file("ped_002.html").c_str());
                     fs::create_directory(site.w.file("ped_002.html"));
                   },
                   [](GoodSite& site) {
                     fs::remove(site.w.file("ped_002.html"));
                     writeFile(site.w.file("ped_002.html"), site.recorded.at("ped_002.html"));
                   },
                   "Unable to open output file ped_002.html. Aborting\nReason: Is a directory\n"});
  cases.push_back({"a page in a folder that does not exist", {"-R", "1", "-f", "nowhere/ped", "tree.ged"}, nothing,
                   nothing, "Unable to open output file nowhere/ped_001.html. Aborting\nReason: No such file or directory\n"});
  cases.push_back({"a page write that fails", {"-R", "1", "tree.ged"}, nothing, nothing,
                   "Unable to write ped_001.html. Aborting\nReason: File too large\n", 4096});
  cases.push_back({"the index page write that fails",
                   {"-R", "1", "tree.ged"},
                   [](GoodSite& site) {
                     std::string header;
                     for (int i = 0; i < 500; ++i) header += "<!-- a long index header " + std::to_string(i) + " -->\n";
                     writeFile(site.w.file("ndx_hdr.txt"), header);
                   },
                   restoreFrame("ndx_hdr.txt"), "Unable to write ped_ndx.html. Aborting\nReason: File too large\n",
                   20000});
  cases.push_back({"printer type", {"-R", "1", "-p", "2", "tree.ged"}, nothing, nothing, ""});
  cases.push_back({"unknown option", {"-R", "1", "-x", "tree.ged"}, nothing, nothing, ""});
  return cases;
}

TEST(Failsafe, AFailedRunLeavesTheSiteAsItWas) {
  for (const FailureCase& c : failureCases()) {
    std::string line;
    for (const auto& arg : c.args) line += " " + arg;
    SCOPED_TRACE(c.name + line);
    GoodSite site;
    c.cause(site);
    RunOptions o = site.w.options();
    o.fileSizeLimit = c.fileSizeLimit;
    RunResult result = site.w.run(c.args, o);
    EXPECT_EQ(result.status, 255);
    if (!c.err.empty()) expectError(result.err, c.err);
    c.mend(site);
    site.expectUnchanged();
  }
}

TEST(Failsafe, AFullDiskForTheSortLeavesTheSiteAsItWas) {
  e2e::SmallFileSystem tmp(64 * 1024);
  if (!tmp.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  GoodSite site(e2e::pedigreeGedcom(11, 0));
  RunOptions o = site.w.options();
  o.env = {"TMP=" + tmp.path()};
  RunResult result = site.w.run({"-R", "1", "tree.ged"}, o);
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(contains(result.err, "No space left on device")) << result.err;
  site.expectUnchanged();
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST(Failsafe, AFullDiskUnderTheSiteLeavesTheSiteAsItWas) {
  e2e::SmallFileSystem disk(4 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  testsupport::TempDir tmp;
  testsupport::copyExampleFrames(disk.path());
  writeFile(disk.file("tree.ged"), e2e::exampleTree());
  RunOptions o;
  o.cwd = disk.path();
  o.env = {"TMP=" + tmp.path()};
  ASSERT_EQ(testsupport::runPedcascade({"tree.ged"}, o).status, 0);
  auto recorded = snapshot(disk.path());
  // Room for a few pages beside the old ones, not for all of them.
  struct statvfs fs;
  ASSERT_EQ(statvfs(disk.path().c_str(), &fs), 0);
  long used = static_cast<long>((fs.f_blocks - fs.f_bfree) * fs.f_frsize);
  ASSERT_TRUE(disk.resize(used + 12 * 1024));
  RunResult result = testsupport::runPedcascade({"-R", "1", "tree.ged"}, o);
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(e2e::endsWith(result.err, ". Aborting\nReason: No space left on device\n")) << result.err;
  expectSameFiles(recorded, snapshot(disk.path()));
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST(Failsafe, AGoodRunReplacesPagesWithTheModeOfNewFiles) {
  GoodSite site;
  chmod(site.w.file("ped_001.html").c_str(), 0444);
  ::umask(022);
  RunResult result = site.w.run({"-R", "1", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  struct stat status;
  ASSERT_EQ(stat(site.w.file("ped_001.html").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_NE(readFile(site.w.file("ped_001.html")), site.recorded.at("ped_001.html"));
  EXPECT_TRUE(e2e::namesEndingIn(site.w.dir.path(), ".$$$").empty());
}

ino_t inodeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A page the run would write again as it stands is left in place; any other
// page of its name is replaced as a new file, whatever it shares or links to.
TEST(Failsafe, AGoodRunLeavesPagesItWouldWriteAgainInPlace) {
  GoodSite site;
  ::umask(022);
  const std::string& page5 = site.recorded.at("ped_005.html");
  chmod(site.w.file("ped_001.html").c_str(), 0600);
  ASSERT_EQ(link(site.w.file("ped_002.html").c_str(), site.w.file("shared.html").c_str()), 0);
  writeFile(site.w.file("copy.html"), site.recorded.at("ped_003.html"));
  std::remove(site.w.file("ped_003.html").c_str());
  ASSERT_EQ(symlink("copy.html", site.w.file("ped_003.html").c_str()), 0);
  writeFile(site.w.file("ped_004.html"), site.recorded.at("ped_004.html") + " ");
  writeFile(site.w.file("ped_005.html"), page5.substr(0, page5.size() - 1) + "x");
  std::map<std::string, ino_t> before;
  for (const auto& [name, bytes] : site.recorded) before[name] = inodeOf(site.w.file(name));

  RunResult result = site.w.run({"tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* changed : {"ped_001.html", "ped_002.html", "ped_003.html", "ped_004.html", "ped_005.html"}) {
    SCOPED_TRACE(changed);
    struct stat status;
    ASSERT_EQ(lstat(site.w.file(changed).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_NE(status.st_ino, before[changed]);
    EXPECT_TRUE(readFile(site.w.file(changed)) == site.recorded.at(changed));
  }
  EXPECT_TRUE(readFile(site.w.file("shared.html")) == site.recorded.at("ped_002.html"));
  EXPECT_TRUE(readFile(site.w.file("copy.html")) == site.recorded.at("ped_003.html"));
  int kept = 0;
  for (const auto& [name, bytes] : site.recorded) {
    if (!e2e::endsWith(name, ".html") || (name.rfind("ped_00", 0) == 0 && name < "ped_006.html")) continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(readFile(site.w.file(name)) == bytes);
    // (The index page is written as it is sorted, and always replaced.)
    if (name.find('/') == std::string::npos && name != "ped_ndx.html") {
      EXPECT_EQ(inodeOf(site.w.file(name)), before[name]) << "not left in place";
      ++kept;
    }
  }
  EXPECT_EQ(kept, 4);  // ped_006 to ped_009
  EXPECT_TRUE(e2e::namesEndingIn(site.w.dir.path(), ".$$$").empty());
}

// ------------------------------------------------------------------ signals

void sleepMicroseconds(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

bool anyNameHas(const std::string& dir, const std::string& part) {
  for (const auto& name : listDir(dir)) {
    if (contains(name, part)) return true;
  }
  return false;
}

enum class Stage { kIndexing, kCharts, kSort };

// What shows, from outside, that the run is at the stage: files that exist
// only then.
bool atStage(Stage stage, const GoodSite& site) {
  switch (stage) {
    case Stage::kIndexing: return anyNameHas(site.w.dir.path(), ".gdi.$$$");
    case Stage::kCharts: return anyNameHas(site.w.dir.path(), "contfile.$$$");
    case Stage::kSort: return anyNameHas(site.w.tmp.path(), "fsort");
  }
  return false;
}

TEST(Failsafe, ASignalAtAnyStageLeavesTheSiteAsItWas) {
  const std::string tree = e2e::pedigreeGedcom(13, 0);
  struct Case {
    const char* name;
    Stage stage;
    int signalNumber;
  } cases[] = {{"indexing, SIGINT", Stage::kIndexing, SIGINT}, {"indexing, SIGTERM", Stage::kIndexing, SIGTERM},
               {"charts, SIGINT", Stage::kCharts, SIGINT},     {"charts, SIGHUP", Stage::kCharts, SIGHUP},
               {"sort, SIGTERM", Stage::kSort, SIGTERM},       {"sort, SIGINT", Stage::kSort, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoodSite site(tree);
    bool caught = false;
    // The run is stopped once the stage shows; if it has passed the stage by
    // then, the attempt does not count and another is made.
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      if (c.stage == Stage::kIndexing) testsupport::setModifiedNs(site.w.file("tree.ged"), INT64_C(4000000000) * 1000000000 + attempt);
      auto child = testsupport::startPedcascade({"-R", "1", "tree.ged"}, site.w.options());
      while (child->running() && !atStage(c.stage, site)) sleepMicroseconds(20);
      child->stop();
      caught = child->running() && atStage(c.stage, site);
      if (!caught) {
        child->signal(SIGCONT);
        child->wait();
        // A run that got through replaced the site: record it again.
        site.recorded = snapshot(site.w.dir.path());
        continue;
      }
      child->signal(c.signalNumber);
      child->signal(SIGCONT);
      RunResult result = child->wait();
      EXPECT_EQ(result.status, 128 + c.signalNumber);
      EXPECT_EQ(result.err, "");
    }
    ASSERT_TRUE(caught) << "the run never showed the stage";
    // While indexing: the index being built goes, the good run's one stays.
    site.expectUnchanged();
  }
}

// ------------------------------------------------------------- one per folder

// Options for a run in `w` that stops (SIGSTOP) when it begins to draw
// charts: at its open of the first bookkeeping file, its folder locked.
RunOptions stoppedAtChartsIn(const Workdir& w) {
  return testsupport::withFaultShim(
      w.options(), {"PC_FAULT_KIND=open", "PC_FAULT_AT=1", "PC_FAULT_ACTION=stop", "PC_FAULT_PATHS=contfile.$$$"});
}

// A run refused at once because another holds the lock of `site`'s folder.
void expectRefusedForTheLockOf(const RunResult& refused, const Workdir& site) {
  char folder[PATH_MAX];
  ASSERT_TRUE(realpath(site.dir.path().c_str(), folder));
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Another run is using this folder (" + std::string(folder) + "). Aborting\n");
}

TEST(Failsafe, ASecondRunInTheSameFolderIsRefused) {
  GoodSite site(e2e::pedigreeGedcom(13, 0));
  Workdir clean;
  writeFile(clean.file("tree.ged"), readFile(site.w.file("tree.ged")));
  ASSERT_EQ(clean.run({"-R", "1", "tree.ged"}).status, 0);
  auto first = testsupport::startPedcascade({"-R", "1", "tree.ged"}, stoppedAtChartsIn(site.w));
  ASSERT_TRUE(first->waitUntilStopped()) << first->wait().err;
  auto before = snapshot(site.w.dir.path());
  RunResult second = site.w.run({"tree.ged"});
  expectRefusedForTheLockOf(second, site.w);
  expectSameFiles(before, snapshot(site.w.dir.path()));
  first->signal(SIGCONT);
  RunResult firstResult = first->wait();
  EXPECT_EQ(firstResult.status, 0) << firstResult.err;
  for (const auto& [name, page] : e2e::pagesOf(clean.dir.path())) {
    EXPECT_TRUE(readFile(site.w.file(name)) == page) << name << " differs";
  }
  // The lock went with the first run.
  EXPECT_EQ(site.w.run({"tree.ged"}).status, 0);
}

// A run in the site's folder and a run elsewhere that writes its pages there
// (-f SITE/ped): whichever comes second is refused, naming the site.
TEST(Failsafe, ASecondRunOnTheSameSiteFromAnotherFolderIsRefused) {
  for (bool firstInSite : {true, false}) {
    SCOPED_TRACE(firstInSite ? "the first run works in the site" : "the first run writes into the site from elsewhere");
    GoodSite site(e2e::pedigreeGedcom(13, 0));
    Workdir elsewhere;
    writeFile(elsewhere.file("tree.ged"), readFile(site.w.file("tree.ged")));
    const std::vector<std::string> inSite = {"-R", "1", "tree.ged"};
    const std::vector<std::string> fromElsewhere = {"-R", "1", "-f", site.w.dir.path() + "/ped", "tree.ged"};
    const Workdir& firstDir = firstInSite ? site.w : elsewhere;
    const Workdir& secondDir = firstInSite ? elsewhere : site.w;
    auto first = testsupport::startPedcascade(firstInSite ? inSite : fromElsewhere, stoppedAtChartsIn(firstDir));
    ASSERT_TRUE(first->waitUntilStopped()) << first->wait().err;
    auto before = snapshot(site.w.dir.path());
    RunResult second = secondDir.run(firstInSite ? fromElsewhere : inSite);
    expectRefusedForTheLockOf(second, site.w);
    expectSameFiles(before, snapshot(site.w.dir.path()));
    first->signal(SIGCONT);
    RunResult firstResult = first->wait();
    EXPECT_EQ(firstResult.status, 0) << firstResult.err;
    EXPECT_EQ(secondDir.run(firstInSite ? fromElsewhere : inSite).status, 0);
  }
}

// ------------------------------------------------------------------ console

TEST(Failsafe, StandardOutputAndErrorKeepTheirOrderInOneFile) {
  Workdir w;
  const std::string tree =
      "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 FAMC @F1@\n0 @I2@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @F1@\n"
      "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I9@\n1 CHIL @I1@\n0 TRLR\n";
  writeFile(w.file("tree.ged"), tree);
  RunResult alone = w.run({"tree.ged"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::string message = "Unable to find wife 1 WIFE @I9@\n";
  ASSERT_EQ(alone.err.rfind(message, 0), 0u) << alone.err;
  RunResult shared = testsupport::run(
      "/bin/sh", {"-c", "exec \"$0\" \"$@\" >log 2>&1", testsupport::binaryPath(), "tree.ged"}, w.options());
  ASSERT_EQ(shared.status, 0);
  // The wife is first looked for with Ann's parents, after Ann's progress
  // line; every message is a line of its own between the lines of the output.
  char progress[64];
  std::snprintf(progress, sizeof progress, "Chart 001 Position 01 %32.32s\r", "Ann Lee");
  std::size_t at = alone.out.find(progress);
  ASSERT_NE(at, std::string::npos) << alone.out;
  std::string log = readFile(w.file("log"));
  EXPECT_EQ(log.substr(0, at + std::strlen(progress) + message.size()), alone.out.substr(0, at + std::strlen(progress)) + message);
  std::string withoutMessages;
  std::size_t messages = 0;
  for (std::size_t from = 0;;) {
    std::size_t next = log.find(message, from);
    withoutMessages += log.substr(from, next - from);
    if (next == std::string::npos) break;
    EXPECT_TRUE(log[next - 1] == '\n' || log[next - 1] == '\r') << "a message inside a line at " << next;
    ++messages;
    from = next + message.size();
  }
  EXPECT_EQ(withoutMessages, alone.out);
  EXPECT_EQ(messages * message.size(), alone.err.size());
}

}  // namespace

namespace {

// The run's standard output and error as one file shows them (2>&1).
std::string loggedRun(const Workdir& w, const std::vector<std::string>& args, RunOptions o, int& status) {
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" >log 2>&1", testsupport::binaryPath()};
  words.insert(words.end(), args.begin(), args.end());
  status = testsupport::run("/bin/sh", words, o).status;
  return readFile(w.file("log"));
}

// A pedigree of nine generations in which every seventh family names a wife
// who is not there: each reading of such a family shows a message on
// standard error, between the progress lines, in most charts.
std::string treeWithMessages() {
  std::string text = e2e::pedigreeGedcom(9, 0);
  for (int k = 3; 2 * k < 511; k += 7) {
    std::string family = "0 @F" + std::to_string(k) + "@ FAM\n";
    std::size_t at = text.find(family);
    text.insert(at + family.size(), "1 WIFE @NOPE@\n");
  }
  return text;
}

// Pages are written while the next charts are drawn; the console shows a
// page that cannot be made or written where it showed it when each page was
// written before the next chart was begun: a page that cannot be made in
// place of its chart's text, a write that fails after it.
TEST(Failsafe, APageThatFailsShowsItsMessageWhereItsChartWouldBegin) {
  Workdir clean;
  writeFile(clean.file("tree.ged"), treeWithMessages());
  int status = 0;
  const std::string log = loggedRun(clean, {"tree.ged"}, clean.options(), status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(contains(log, "Unable to find wife 1 WIFE @NOPE@\n"));
  auto upTo = [&log](const std::string& text) {
    std::size_t at = log.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return log.substr(0, at);
  };
  const std::string indexing = "Indexing tree.ged\n";
  struct Case {
    const char* name;
    std::function<void(Workdir&)> cause;
    std::string shown;  // the clean run's console before the message
    std::string message;
    long fileSizeLimit = -1;
  } cases[] = {
      {"the start page", [](Workdir& w) { fs::create_directory(w.file("ped_001.html")); },
       upTo(indexing) + indexing, "Unable to open output file ped_001.html. Aborting\nReason: Is a directory\n"},
      {"a continuation page", [](Workdir& w) { fs::create_directory(w.file("ped_002.html")); },
       upTo("Chart 002 Position 01"), "Unable to open output file ped_002.html. Aborting\nReason: Is a directory\n"},
      {"a page well into the cascade", [](Workdir& w) { fs::create_directory(w.file("ped_040.html")); },
       upTo("Chart 040 Position 01"), "Unable to open output file ped_040.html. Aborting\nReason: Is a directory\n"},
      // A header that opens but cannot be read ends the run while its first page is drawn.
      {"the start page, and the header unreadable",
       [](Workdir& w) {
         fs::create_directory(w.file("ped_001.html"));
         std::remove(w.file("ped_hdr.txt").c_str());
         fs::create_directory(w.file("ped_hdr.txt"));
       },
       upTo(indexing) + indexing, "Unable to open output file ped_001.html. Aborting\nReason: Is a directory\n"},
      {"the header unreadable",
       [](Workdir& w) {
         std::remove(w.file("ped_hdr.txt").c_str());
         fs::create_directory(w.file("ped_hdr.txt"));
       },
       upTo(indexing) + indexing, "Unable to read ped_hdr.txt. Aborting\nReason: Is a directory\n"},
      {"the start page's write", [](Workdir&) {}, upTo("Chart 002 Position 01"),
       "Unable to write ped_001.html. Aborting\nReason: File too large\n", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    writeFile(w.file("tree.ged"), treeWithMessages());
    ASSERT_EQ(w.run({"tree.ged"}).status, 0);  // the index files, and pages
    for (const auto& page : e2e::pagesOf(w.dir.path())) std::remove(w.file(page.first).c_str());
    c.cause(w);
    RunOptions o = w.options();
    o.fileSizeLimit = c.fileSizeLimit;
    std::string failed = loggedRun(w, {"tree.ged"}, o, status);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(failed, c.shown + c.message);
    for (const auto& name : listDir(w.dir.path())) {
      EXPECT_FALSE(e2e::endsWith(name, ".html") && fs::is_regular_file(w.file(name))) << name << " was left";
    }
    EXPECT_TRUE(e2e::namesEndingIn(w.dir.path(), ".$$$").empty());
  }
}

// Pages whose names were free take them as soon as they are whole; a signal
// removes them again with everything else of the run.
TEST(Failsafe, ASignalWhilePagesAreWrittenIntoAFreshFolderLeavesNoPage) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    Workdir w;
    writeFile(w.file("tree.ged"), e2e::pedigreeGedcom(14, 0));
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      for (const auto& page : e2e::pagesOf(w.dir.path())) std::remove(w.file(page.first).c_str());
      auto child = testsupport::startPedcascade({"tree.ged"}, w.options());
      while (child->running() && e2e::pagesOf(w.dir.path()).size() < 3) sleepMicroseconds(20);
      child->stop();
      caught = child->running() && anyNameHas(w.dir.path(), "contfile.$$$");
      if (!caught) {
        child->signal(SIGCONT);
        child->wait();
        continue;
      }
      child->signal(signalNumber);
      child->signal(SIGCONT);
      RunResult result = child->wait();
      EXPECT_EQ(result.status, 128 + signalNumber);
    }
    ASSERT_TRUE(caught) << "the run never showed its pages while it drew";
    EXPECT_TRUE(e2e::pagesOf(w.dir.path()).empty());
    EXPECT_EQ(listDir(w.dir.path()),
              (std::vector<std::string>{"ndx_hdr.txt", "ndx_tail.txt", "ped_hdr.txt", "ped_tail.txt", "tree.gdi",
                                        "tree.gdm", "tree.gdr", "tree.ged"}));
    EXPECT_TRUE(listDir(w.tmp.path()).empty());
  }
}

}  // namespace
