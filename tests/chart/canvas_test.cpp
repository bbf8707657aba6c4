#include "chart/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "support/test_support.h"
#include "text/html.h"

namespace {

using testsupport::ScopedChdir;
using testsupport::TempDir;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::string row(int i) { return chart::canvas().rows[i]; }

TEST(Template, AnchorLinesHave67CharactersOthers69) {
  int anchors = 0;
  for (int i = 0; i < chart::kCanvasRows; ++i) {
    std::string line = charttest::templateRow(i);
    bool anchor = line.rfind("<A NAME=\"p01n", 0) == 0;
    anchors += anchor;
    EXPECT_EQ(line.size(), anchor ? 67u : 69u) << "row " << i;
  }
  EXPECT_EQ(anchors, 15);
  EXPECT_EQ(charttest::templateRow(51), std::string(69, ' '));
}

TEST(Template, EachPositionHasItsAnchorAboveItsName) {
  for (int position = 1; position <= chart::kPositions; ++position) {
    const chart::ChartSlot& slot = chart::chartSlot(position);
    char anchor[32];
    std::snprintf(anchor, sizeof anchor, "<A NAME=\"p01n%2.2d\"></A>", position);
    EXPECT_EQ(charttest::templateRow(slot.row - 1).substr(0, 21), anchor);
    // The label of the birth row stands one column right of the name.
    EXPECT_EQ(charttest::templateRow(slot.row + 1).substr(slot.column + 1, 2), "b.")
        << "position " << position;
  }
  EXPECT_EQ(charttest::templateRow(59).substr(3, 7), "Spouse:");
}

TEST(Canvas, BareTemplateWrittenOut) {
  TempDir dir;
  ScopedChdir here(dir.path());
  chart::initCanvas();
  std::string page = "before\n";
  chart::writeCanvas(page);
  ASSERT_EQ(page.substr(0, 7), "before\n");
  std::vector<std::string> written = lines(page.substr(7));
  ASSERT_EQ(written.size(), 108u);
  for (int i = 0; i < chart::kCanvasRows; ++i) {
    std::string expected = charttest::templateRow(i);
    expected.erase(expected.find_last_not_of(' ') + 1);
    if (expected.empty()) expected.push_back(' ');
    EXPECT_EQ(written[i], expected) << "row " << i;
  }
  EXPECT_EQ(written[51], " ");
  EXPECT_EQ(written[0], "<A NAME=\"p01n08\"></A>");
  EXPECT_EQ(written[17], "        |     |_____");
  EXPECT_EQ(written[107], "                     dp.");
}

TEST(Canvas, NameCellHolds36Characters) {
  chart::initCanvas();
  std::string name(36, 'N');
  chart::writeCellText(1, 20, (name + "overflow").c_str());
  EXPECT_EQ(row(1), std::string(14, ' ') + "______" + name + std::string(69 - 56, ' '));
}

TEST(Canvas, EntitiesCountAsOneCharacterAndAreNotSplit) {
  chart::initCanvas();
  std::string name = std::string(35, 'a') + "&b";
  chart::writeCellText(1, 20, name.c_str());
  EXPECT_EQ(row(1).substr(20), std::string(35, 'a') + "&amp;" + std::string(9, ' '));
  chart::initCanvas();
  chart::writeCellText(1, 20, "<Tom> & Co");
  EXPECT_EQ(row(1).substr(20, 22), "&lt;Tom&gt; &amp; Co  ");
}

TEST(Canvas, LongMarkupEndsTheRowAndIsCutAtTheRowEnd) {
  chart::initCanvas();
  std::string link(60, 'L');
  chart::writeCellMarkup(1, 20, link.c_str());
  EXPECT_EQ(row(1), std::string(14, ' ') + "______" + link);

  chart::initCanvas();
  std::string huge(300, 'H');
  chart::writeCellMarkup(1, 20, huge.c_str());
  EXPECT_EQ(row(1).size(), 169u);
  // An entity that would straddle the row end is left out whole.
  chart::initCanvas();
  std::string entities = std::string(147, 'x') + "&amp;";
  chart::writeCellMarkup(1, 20, entities.c_str());
  EXPECT_EQ(row(1).size(), 167u);
}

TEST(Canvas, LongTextOfOneChartDoesNotShowInTheNext) {
  chart::initCanvas();
  chart::writeCellMarkup(1, 20, std::string(120, 'L').c_str());
  chart::initCanvas();
  chart::writeCellText(1, 20, "Short");
  EXPECT_EQ(row(1), std::string(14, ' ') + "______Short" + std::string(69 - 25, ' '));
}

// Text written into a row ends the row where it covers the row's end, and
// otherwise leaves the rest of the row standing: what overlaying the escaped
// text, cut to the cell and to the row, does. The texts run up to and past
// whole blocks of sixteen, with and without entities, the row's end falls
// before, inside and after them, and the columns reach the row end.
TEST(Canvas, CellTextIsTheEscapedTextOverlaid) {
  std::vector<std::string> texts = {"", "Ann", "Smith & Sons <Ltd>", std::string(30, 'w') + "&"};
  for (std::size_t length : {1, 15, 16, 17, 31, 32, 33, 36, 47, 48, 49, 60}) {
    texts.push_back(std::string(length, 'p'));
    texts.push_back(std::string(length - 1, 'q') + ">");
  }
  const std::size_t earlier[] = {0, 40, 52, 60, 120};  // a markup run written first at column 20
  for (const std::string& text : texts) {
    for (int row : {0, 1}) {
      for (std::size_t before : earlier) {
        for (int column : {0, 20, 30, 45, 60, 130, 140, 153, 154, 160, 168}) {
          chart::initCanvas();
          if (before > 0) chart::writeCellMarkup(row, 20, std::string(before, 'm').c_str());
          char expected[chart::kRowWidth];
          std::memcpy(expected, chart::canvas().rows[row], sizeof expected);
          std::size_t shown = std::min<std::size_t>(text.size(), chart::kCellWidth);
          std::string escaped = text::plain::escapeHtml(std::string_view(text).substr(0, shown));
          std::size_t count = text::cutWithoutSplittingEntity(escaped.c_str(), chart::kRowEnd - column);
          chart::overlayText(expected + column, escaped.c_str(), static_cast<std::int16_t>(count));
          chart::writeCellText(row, column, text);
          ASSERT_EQ(std::string(chart::canvas().rows[row]), std::string(expected))
              << text << " in row " << row << " after " << before << " at " << column;
        }
      }
    }
  }
}

// Rows of every length up to the row end, blank or not at the end, are
// written as plain::trimRight leaves them.
TEST(Canvas, TrimRightCutsTrailingBlanksButNeverTheFirstCharacter) {
  auto trimmed = [](const std::string& text) {
    std::string buffer = text + '\0';
    return std::string(chart::plain::trimRight(buffer.data()));
  };
  EXPECT_EQ(trimmed("a b  "), "a b");
  EXPECT_EQ(trimmed("   "), " ");
  EXPECT_EQ(trimmed(""), "");
  EXPECT_EQ(trimmed(" x "), " x");
  EXPECT_EQ(trimmed("a\t "), "a\t");  // only the space is a blank
}

TEST(Canvas, WrittenRowsAreTheRowsTrimmed) {
  TempDir dir;
  ScopedChdir here(dir.path());
  const std::size_t edges[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 159, 160, 161, 168, 169};
  std::vector<std::string> expected;
  chart::initCanvas();
  for (int i = 0; i < chart::kCanvasRows; ++i) {
    std::size_t length = i < static_cast<int>(std::size(edges)) ? edges[i] : static_cast<std::size_t>(i * 11 % chart::kRowWidth);
    std::string text(length, ' ');
    if (i % 3 != 0 && length > 0) text[(i * 7) % length] = 'x';  // one character somewhere, or none
    if (i % 5 == 0 && length > 1) text[length - 1] = 'y';
    std::memcpy(chart::canvas().rows[i], text.c_str(), text.size() + 1);
    std::string trimmed = text + '\0';
    expected.push_back(chart::plain::trimRight(trimmed.data()));
  }
  std::string page;
  chart::writeCanvas(page);
  std::string all;
  for (const std::string& line : expected) all += line + "\n";
  EXPECT_EQ(page, all);
}

}  // namespace
