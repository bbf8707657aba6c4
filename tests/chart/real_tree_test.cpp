// A real tree (bourbon.ged: 303 people, 29 generations, pedigree collapse):
// every link of every page must lead to a page that exists and shows there
// the person it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/canvas.h"
#include "chart/settings.h"
#include "support/test_support.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;

// The name shown at a name cell: plain text, or the name inside a continuation link.
std::string nameAt(const std::vector<std::string>& rows, int position) {
  const chart::ChartSlot& slot = chart::chartSlot(position);
  const std::string& row = rows[slot.row];
  if (row.size() <= static_cast<std::size_t>(slot.column)) return "";
  std::string cell = row.substr(slot.column);
  static const std::regex link(R"re(<A HREF = "[^"]*">(.*) -></A>)re");
  std::smatch match;
  if (std::regex_match(cell, match, link)) return match[1];
  return cell;
}

struct Start {
  int rin;
  bool hasCrossReferences;
};

class RealTree : public ::testing::TestWithParam<Start> {};

TEST_P(RealTree, EveryLinkLeadsToThePersonItNames) {
  testsupport::TempDir dir;
  testsupport::ScopedChdir here(dir.path());
  chart::resetSettings();
  chart::settings().startRin = static_cast<std::int16_t>(GetParam().rin);
  charttest::writeFrames();
  std::filesystem::copy_file(testsupport::sourcePath("tests/chart/data/bourbon.ged"), "bourbon.ged");
  testing::internal::CaptureStdout();
  ASSERT_EQ(charttest::runCascade({"bourbon.ged"}), 0);
  testing::internal::GetCapturedStdout();

  std::map<int, std::vector<std::string>> pages;
  for (int number = 1;; ++number) {
    char name[32];
    chart::formatPageName(name, "ped", number);
    if (!fileExists(name)) break;
    pages[number] = charttest::chartRows(readFile(name));
  }
  ASSERT_GE(pages.size(), 4u);

  static const std::regex continuation(R"re(<A HREF = "ped_(\d+)\.html#p01n01">(.*) -></A>)re");
  static const std::regex crossReference(
      R"re(<A HREF = "ped_(\d+)\.html#p01n(\d\d)">as no\. (\d+) on chart no\. (\d+)</A>)re");
  int continuations = 0;
  int crossReferences = 0;
  for (const auto& [number, rows] : pages) {
    for (int position = 1; position <= chart::kPositions; ++position) {
      const chart::ChartSlot& slot = chart::chartSlot(position);
      std::string cell = rows[slot.row].size() > static_cast<std::size_t>(slot.column)
                             ? rows[slot.row].substr(slot.column)
                             : "";
      std::smatch match;
      if (std::regex_match(cell, match, continuation)) {
        ++continuations;
        int target = std::stoi(match[1]);
        ASSERT_TRUE(pages.count(target)) << "chart " << number << " links to missing chart " << target;
        EXPECT_EQ(nameAt(pages[target], 1), match[2].str()) << number << " -> " << target;
      }
      std::string xref = rows[slot.row + 3].size() > static_cast<std::size_t>(slot.column + 6)
                             ? rows[slot.row + 3].substr(slot.column + 6)
                             : "";
      if (std::regex_match(xref, match, crossReference)) {
        ++crossReferences;
        int target = std::stoi(match[1]);
        int targetPosition = std::stoi(match[2]);
        EXPECT_EQ(std::stoi(match[3]), targetPosition);
        EXPECT_EQ(std::stoi(match[4]), target);
        ASSERT_TRUE(pages.count(target));
        EXPECT_LT(target, number);
        EXPECT_EQ(nameAt(pages[target], targetPosition), nameAt(rows, position));
      }
    }
  }
  EXPECT_EQ(continuations, static_cast<int>(pages.size()) - 1);
  EXPECT_EQ(crossReferences > 0, GetParam().hasCrossReferences);

  // Every index entry links to a position where a person is drawn.
  std::vector<std::string> index = charttest::splitLines(readFile("ped_ndx.html"));
  static const std::regex entry(R"re(<A HREF = "ped_(\d+)\.html#p01n(\d\d)">(.{32})</A> +\d+ .*)re");
  std::size_t entries = 0;
  for (const std::string& text : index) {
    std::smatch match;
    if (!std::regex_match(text, match, entry)) continue;
    ++entries;
    int target = std::stoi(match[1]);
    ASSERT_TRUE(pages.count(target)) << text;
    // People with an empty NAME line have an empty cell and a blank index name.
    bool nameless = match[3].str().find_first_not_of(' ') == std::string::npos;
    EXPECT_EQ(nameAt(pages[target], std::stoi(match[2])).empty(), nameless) << text;
  }
  EXPECT_EQ(entries, index.size() - 2);
}

INSTANTIATE_TEST_SUITE_P(StartPeople, RealTree, ::testing::Values(Start{18, false}, Start{100, true}));

}  // namespace
