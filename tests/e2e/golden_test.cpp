// Whole outputs of two small runs, byte for byte: every page, the index page,
// the console streams and the exit status. golden/README.md tells how each
// expected file was checked by hand. PEDCASCADE_UPDATE_GOLDEN=1 rewrites them
// from the current program (check the differences by hand before keeping them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_checker.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

struct GoldenCase {
  const char* name;  // folder under tests/e2e/golden
  e2e::RunSetup setup;
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

std::vector<GoldenCase> goldenCases() {
  e2e::RunSetup family;
  family.files = {"examples/family.ged"};
  family.spouseRin = 2;
  family.showRin = true;
  e2e::RunSetup allged;
  allged.files = {"tests/data/allged.ged"};
  allged.startRin = 3;
  allged.prefix = "other";
  allged.startChart = 10;
  return {{"family_s2_R1", family}, {"allged_r3_other_S10", allged}};
}

// The run's outputs: its pages and the three console results.
std::vector<std::pair<std::string, std::string>> outputs(const e2e::RunWorkspace& work,
                                                         const testsupport::RunResult& result,
                                                         const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : testsupport::listDir(work.dir())) {
    if (name.rfind(prefix + "_", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
      files.emplace_back(name, readFile(work.dir() + "/" + name));
    }
  }
  files.emplace_back("stdout.txt", result.out);
  files.emplace_back("stderr.txt", result.err);
  files.emplace_back("status.txt", std::to_string(result.status) + "\n");
  return files;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputsAreAsCheckedByHand) {
  const GoldenCase& c = GetParam();
  e2e::RunWorkspace work(c.setup);
  testsupport::RunResult result = work.run();
  const std::string folder = testsupport::sourcePath(std::string("tests/e2e/golden/") + c.name);
  auto produced = outputs(work, result, c.setup.prefix);

  if (std::getenv("PEDCASCADE_UPDATE_GOLDEN")) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, content] : produced) testsupport::writeFile(folder + "/" + name, content);
    GTEST_SKIP() << "rewrote " << folder;
  }
  std::vector<std::string> expectedNames = testsupport::listDir(folder);
  std::vector<std::string> producedNames;
  for (const auto& [name, content] : produced) producedNames.push_back(name);
  std::sort(producedNames.begin(), producedNames.end());
  EXPECT_EQ(producedNames, expectedNames);
  for (const auto& [name, content] : produced) {
    if (testsupport::fileExists(folder + "/" + name)) {
      EXPECT_EQ(content, readFile(folder + "/" + name)) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
