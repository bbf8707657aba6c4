// Whole runs on real GEDCOM files (tests/data, see SOURCES.md there) and on the
// example tree, from several start persons and with the options that change
// the cascade, each checked by run_checker against what the file records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_checker.h"
#include "e2e/tree_model.h"
#include "support/test_support.h"

namespace {

using e2e::RunSetup;
using e2e::TreeModel;

enum class Start { First, MostAncestors, NoAncestors };

struct Case {
  const char* label;
  std::vector<std::string> files;
  Start start;
  std::function<void(RunSetup&)> options;
};

// Keeps test listings short: the files and the label.
void PrintTo(const Case& c, std::ostream* out) {
  for (const std::string& file : c.files) *out << file << " ";
  *out << c.label;
}

std::string data(const char* name) { return std::string("tests/data/") + name; }

void none(RunSetup&) {}

std::vector<Case> cases() {
  std::vector<Case> list;
  // Every tree from its first person, the person with the most ancestors and one with none.
  const char* trees[] = {"royal92.ged",      "TGC55C.ged", "TGC55CLF.ged", "allged.ged",
                         "sample-5.51.ged",  "555SAMPLE.ged", "ANSEL.ged", "bourbon.ged",
                         "US+Presidents+Trees+I.ged", "pres2020.ged"};
  for (const char* tree : trees) {
    list.push_back({"first", {data(tree)}, Start::First, none});
    list.push_back({"most", {data(tree)}, Start::MostAncestors, none});
    list.push_back({"none", {data(tree)}, Start::NoAncestors, none});
  }
  list.push_back({"first", {"examples/family.ged"}, Start::First, none});
  // The options that change what is drawn and linked.
  list.push_back({"m9", {data("royal92.ged")}, Start::MostAncestors, [](RunSetup& s) { s.maxGenerations = 9; }});
  list.push_back({"m5", {data("bourbon.ged")}, Start::MostAncestors, [](RunSetup& s) { s.maxGenerations = 5; }});
  list.push_back({"m13", {data("US+Presidents+Trees+I.ged")}, Start::MostAncestors,
                  [](RunSetup& s) { s.maxGenerations = 13; }});
  list.push_back({"prefix_S10_R", {data("royal92.ged")}, Start::First, [](RunSetup& s) {
                    s.prefix = "royal";
                    s.startChart = 10;
                    s.showRin = true;
                  }});
  list.push_back({"C100_S5_spouse", {data("bourbon.ged")}, Start::MostAncestors, [](RunSetup& s) {
                    s.startChart = 5;
                    s.continuingChart = 100;
                    s.spouseRin = 2;
                  }});
  list.push_back({"R_long_prefix", {"examples/family.ged"}, Start::First, [](RunSetup& s) {
                    s.showRin = true;
                    s.prefix = std::string(79, 'p');
                  }});
  // Pages in a folder of their own; their links lead to pages beside them.
  list.push_back({"prefix_in_folder", {data("royal92.ged")}, Start::First, [](RunSetup& s) {
                    s.prefix = "site/deep/royal";
                    s.startChart = 3;
                  }});
  // Chart numbers of four digits; continuation numbers that must skip the start chart's.
  list.push_back({"C998", {data("royal92.ged")}, Start::First, [](RunSetup& s) { s.continuingChart = 998; }});
  // Chart numbers past 16 bits: a cascade that goes on past 32767, and numbers of ten digits.
  list.push_back({"C32700", {data("royal92.ged")}, Start::First, [](RunSetup& s) { s.continuingChart = 32700; }});
  list.push_back({"S2147483647", {data("royal92.ged")}, Start::First, [](RunSetup& s) {
                    s.startChart = 2147483647;
                    s.continuingChart = 2147483500;
                  }});
  list.push_back({"S4_C3", {"examples/family.ged"}, Start::First, [](RunSetup& s) {
                    s.startChart = 4;
                    s.continuingChart = 3;
                  }});
  list.push_back({"delete", {data("US+Presidents+Trees+I.ged")}, Start::First, [](RunSetup& s) { s.deleteIndex = true; }});
  // A hand-made tree with what the real ones lack: '&', '<' and '>' in names, dates and
  // places, cuts next to them, a person twice on one chart who is referred to later, a
  // line without a level, a reference to a missing record.
  const auto missingChild = [](RunSetup& s) { s.stderrLines = {"Unable to find child 1 CHIL @NOBODY@"}; };
  list.push_back({"first", {"tests/e2e/data/odd.ged"}, Start::First, missingChild});
  list.push_back({"R_m5", {"tests/e2e/data/odd.ged"}, Start::First, [missingChild](RunSetup& s) {
                    missingChild(s);
                    s.showRin = true;
                    s.maxGenerations = 5;
                  }});
  // Multi-byte, wide and combining characters right at every limit (made by make_wide.py).
  list.push_back({"first", {"tests/e2e/data/wide.ged"}, Start::First, none});
  list.push_back({"R_prefix", {"tests/e2e/data/wide.ged"}, Start::First, [](RunSetup& s) {
                    s.showRin = true;
                    s.prefix = "wide";
                  }});
  list.push_back({"m5", {"tests/e2e/data/wide.ged"}, Start::MostAncestors, [](RunSetup& s) { s.maxGenerations = 5; }});
  // Names and dates as the file means them: preferred names, suffixes, given names after
  // the surname, a person without a name, calendars of every kind, dates cut at 36 columns,
  // dates of 36 four-byte characters in index lines of the longest prefix.
  list.push_back({"first", {"tests/e2e/data/person.ged"}, Start::First, none});
  list.push_back({"R_long_prefix", {"tests/e2e/data/person.ged"}, Start::First, [](RunSetup& s) {
                    s.showRin = true;
                    s.prefix = std::string(79, 'p');
                  }});
  // Several files in one run: each its own start chart and placements, one index.
  list.push_back({"two_files", {data("TGC55C.ged"), data("allged.ged")}, Start::First, none});
  list.push_back({"three_files", {"examples/family.ged", data("bourbon.ged"), data("royal92.ged")}, Start::First,
                  [](RunSetup& s) { s.startChart = 3; }});
  return list;
}

class RealTree : public ::testing::TestWithParam<Case> {};

TEST_P(RealTree, RunHoldsEveryRule) {
  const Case& c = GetParam();
  RunSetup setup;
  setup.files = c.files;
  TreeModel first = TreeModel::load(e2e::gedcomPath(c.files.front()));
  switch (c.start) {
    case Start::First: setup.startRin = 1; break;
    case Start::MostAncestors: setup.startRin = first.mostAncestors(); break;
    case Start::NoAncestors: setup.startRin = first.someoneWithoutParents(); break;
  }
  ASSERT_GE(setup.startRin, 1) << "no such start person";
  c.options(setup);
  e2e::checkRun(setup);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.files.front();
  name = name.substr(name.rfind('/') + 1);
  name = name.substr(0, name.rfind('.'));
  name += std::string("_") + info.param.label;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Trees, RealTree, ::testing::ValuesIn(cases()), caseName);

// Any further collection of GEDCOM files, named by PEDCASCADE_GEDCOM_DIR: each
// from the same three start persons. Messages about missing records are allowed.
TEST(RealFiles, ExtraCollection) {
  const char* dir = std::getenv("PEDCASCADE_GEDCOM_DIR");
  if (!dir) GTEST_SKIP() << "PEDCASCADE_GEDCOM_DIR not set";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string head = testsupport::readFile(entry.path().string()).substr(0, 2);
    bool utf16 = head == "\xff\xfe" || head == "\xfe\xff";
    if (entry.path().extension() == ".ged" && !utf16) files.push_back(std::filesystem::absolute(entry.path()).string());
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TreeModel tree = TreeModel::load(file);
    std::set<std::int32_t> starts{1, tree.mostAncestors(), tree.someoneWithoutParents()};
    for (std::int32_t rin : starts) {
      if (rin < 1 || rin > 32767) continue;
      RunSetup setup;
      setup.files = {file};
      setup.startRin = rin;
      setup.missingRecordsReported = true;
      e2e::checkRun(setup);
    }
  }
}

}  // namespace

namespace {

// The same tree with lines ended by CR alone and by CR LF makes the same pages.
TEST(RealFiles, CarriageReturnOnlyFileDrawsLikeItsTwin) {
  std::string pages[2];
  std::size_t entries = 0;
  const char* files[] = {"tests/data/TGC55C.ged", "tests/data/TGC55CLF.ged"};
  for (int i = 0; i < 2; ++i) {
    RunSetup setup;
    setup.files = {files[i]};
    setup.startRin = 15;
    e2e::RunWorkspace work(setup);
    ASSERT_EQ(work.run().status, 0);
    std::string index = testsupport::readFile(work.dir() + "/ped_ndx.html");
    pages[i] = testsupport::readFile(work.dir() + "/ped_001.html") + index;
    entries = 0;
    for (std::size_t at = index.find("#p01n"); at != std::string::npos; at = index.find("#p01n", at + 1)) ++entries;
  }
  EXPECT_EQ(entries, 6u) << "RIN 15 and five ancestors";
  EXPECT_EQ(pages[0], pages[1]);
}

// A UTF-16 export is refused before anything is written.
TEST(RealFiles, Utf16FileIsRefused) {
  RunSetup setup;
  setup.files = {"tests/data/555SAMPLE16LE.ged"};
  e2e::RunWorkspace work(setup);
  testsupport::RunResult result = work.run();
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "Unable to read 555SAMPLE16LE.ged: it is encoded in UTF-16\n");
  EXPECT_EQ(testsupport::listDir(work.dir()),
            (std::vector<std::string>{"555SAMPLE16LE.ged", "ndx_hdr.txt", "ndx_tail.txt", "ped_hdr.txt", "ped_tail.txt"}));
  EXPECT_TRUE(testsupport::listDir(work.tmpDir()).empty());
}

}  // namespace
