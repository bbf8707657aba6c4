// The README shows real output: its chart excerpt is part of the example's start page.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_checker.h"
#include "support/test_support.h"

namespace {

// Cuts the first fenced block after the page's mention out of the README, then charts the example
// family and looks for that block in the page.
TEST(Readme, ChartExcerptIsPartOfTheExamplePage) {
  const std::string readme = testsupport::readFile(testsupport::sourcePath("README.md"));
  std::size_t mention = readme.find("out/example/ped_001.html");
  ASSERT_NE(mention, std::string::npos);
  std::size_t open = readme.find("```\n", mention);
  ASSERT_NE(open, std::string::npos);
  std::size_t close = readme.find("\n```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  // Keeps the newline before the closing fence: with open 0 and "ab" as the block, close is 6 and
  // the length 3.
  const std::string excerpt = readme.substr(open + 4, close + 1 - (open + 4));
  EXPECT_GT(excerpt.size(), 500u);

  e2e::RunSetup setup;
  setup.files = {"examples/family.ged"};
  e2e::RunWorkspace work(setup);
  ASSERT_EQ(work.run().status, 0);
  const std::string page = testsupport::readFile(work.dir() + "/ped_001.html");
  const std::string header = testsupport::readFile(work.dir() + "/ped_hdr.txt");
  // find() gives the first match, so the excerpt must start right where the header ends.
  EXPECT_EQ(page.find(excerpt), header.size()) << "the excerpt is not the top of the chart";
  EXPECT_TRUE(testsupport::fileExists(testsupport::sourcePath("docs/chart-page.png")));
}

}  // namespace
