// A real tree (bourbon.ged: 303 people, 29 generations, pedigree collapse):
// every link of every page must lead to a page that exists and shows there
// the person it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/canvas.h"
#include "chart/settings.h"
#include "platform/file_names.h"
#include "support/test_support.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;

// Takes everything from the column to the end of the row, not one cell's width. A row that ends at
// or before the column gives "", where substr alone would throw for a column past the end.
std::string textFrom(const std::string& row, int column) {
  return row.size() > static_cast<std::size_t>(column) ? row.substr(column) : "";
}

// A continuation link "<A HREF = "ped_N.html#p01n01">name -></A>": N and the name.
bool parseContinuation(const std::string& cell, int& chart, std::string& name) {
  // sscanf already returns 1 once the number is read, even if the text after it differs. %n is
  // stored only when the whole pattern has matched, so end == 0 marks such a near miss.
  int end = 0;
  if (std::sscanf(cell.c_str(), "<A HREF = \"ped_%d.html#p01n01\">%n", &chart, &end) != 1 || end == 0) {
    return false;
  }
  const std::string tail = " -></A>";
  // The size is tested first because cell.size() - tail.size() would wrap round for a shorter
  // cell.
  if (cell.size() < end + tail.size() || cell.compare(cell.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  // For chart 2 and the name Louis the opening tag ends at 30 and the cell at 42; less the 7
  // characters of the tail, 5 are left for the name.
  name = cell.substr(end, cell.size() - end - tail.size());
  return true;
}

// The name shown at a name cell: plain text, or the name inside a continuation link.
std::string nameAt(const std::vector<std::string>& rows, int position) {
  const chart::ChartSlot& slot = chart::chartSlot(position);
  std::string cell = textFrom(rows[slot.row], slot.column);
  int chart;
  std::string name;
  return parseContinuation(cell, chart, name) ? name : cell;
}

struct Start {
  int rin;
  bool hasCrossReferences;
};

class RealTree : public ::testing::TestWithParam<Start> {};

TEST_P(RealTree, EveryLinkLeadsToThePersonItNames) {
  testsupport::TempDir dir;
  // The data file and the pages use relative names, so the change of directory must come before
  // them.
  testsupport::ScopedChdir here(dir.path());
  chart::resetSettings();
  chart::settingsToSet().startRin = static_cast<std::int16_t>(GetParam().rin);
  charttest::writeFrames();
  std::filesystem::copy_file(testsupport::sourcePath("tests/chart/data/bourbon.ged"), "bourbon.ged");
  testing::internal::CaptureStdout();
  ASSERT_EQ(charttest::runCascade({"bourbon.ged"}), 0);
  testing::internal::GetCapturedStdout();

  std::map<int, std::vector<std::string>> pages;
  // Loading stops at the first missing number, so a page after a gap counts as missing when a link
  // names it.
  for (int number = 1;; ++number) {
    std::string name = platform::chartPageName("ped", number);
    if (!fileExists(name)) break;
    pages[number] = charttest::chartRows(readFile(name));
  }
  ASSERT_GE(pages.size(), 4u);

  int continuations = 0;
  int crossReferences = 0;
  for (const auto& [number, rows] : pages) {
    for (int position = 1; position <= chart::kPositions; ++position) {
      const chart::ChartSlot& slot = chart::chartSlot(position);
      int target = 0;
      std::string name;
      if (parseContinuation(textFrom(rows[slot.row], slot.column), target, name)) {
        ++continuations;
        ASSERT_TRUE(pages.count(target)) << "chart " << number << " links to missing chart " << target;
        // The link's anchor is p01n01, so the name must stand at position 1 of the target page.
        EXPECT_EQ(nameAt(pages[target], 1), name) << number << " -> " << target;
      }
      std::string xref = textFrom(rows[slot.row + 3], slot.column + 6);
      int targetPosition = 0, saidPosition = 0, saidChart = 0, end = 0;
      // %n does not add to sscanf's count, hence 4 for five outputs. Comparing end with the length
      // accepts the link only if nothing follows it on the row.
      if (std::sscanf(xref.c_str(), "<A HREF = \"ped_%d.html#p01n%2d\">as no. %d on chart no. %d</A>%n", &target,
                      &targetPosition, &saidPosition, &saidChart, &end) == 4 &&
          static_cast<std::size_t>(end) == xref.size()) {
        ++crossReferences;
        EXPECT_EQ(saidPosition, targetPosition);
        EXPECT_EQ(saidChart, target);
        ASSERT_TRUE(pages.count(target));
        // A cross reference must point back to a page with a lower number.
        EXPECT_LT(target, number);
        EXPECT_EQ(nameAt(pages[target], targetPosition), nameAt(rows, position));
      }
    }
  }
  // One continuation link for each page after the first: four pages need three links.
  EXPECT_EQ(continuations, static_cast<int>(pages.size()) - 1);
  EXPECT_EQ(crossReferences > 0, GetParam().hasCrossReferences);

  // Every index entry links to a position where a person is drawn.
  std::vector<std::string> index = charttest::splitLines(readFile("ped_ndx.html"));
  std::size_t entries = 0;
  for (const std::string& text : index) {
    int target = 0, position = 0, end = 0;
    if (std::sscanf(text.c_str(), "<A HREF = \"ped_%d.html#p01n%2d\">%n", &target, &position, &end) != 2 ||
        end == 0 || text.find("</A>", end) == std::string::npos) {
      continue;
    }
    ++entries;
    ASSERT_TRUE(pages.count(target)) << text;
    // People with an empty NAME line have an empty cell and a blank index name.
    std::string indexName = text.substr(end, text.find("</A>", end) - end);
    bool nameless = indexName.find_first_not_of(' ') == std::string::npos;
    EXPECT_EQ(nameAt(pages[target], position).empty(), nameless) << text;
  }
  // All but two lines of the index must have parsed as entries, so an entry in an unexpected form
  // shows up here although the loop skips it.
  EXPECT_EQ(entries, index.size() - 2);
}

INSTANTIATE_TEST_SUITE_P(StartPeople, RealTree, ::testing::Values(Start{18, false}, Start{100, true}));

}  // namespace
