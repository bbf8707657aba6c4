#include "chart/canvas.h"

#include <array>
#include <cstring>
#include <string>

#include "chart/chart_state.h"
#include "chart/fitting.h"

namespace chart {

namespace {

// The visible text of each template row; the blanks that follow are added below.
constexpr const char* kTemplateText[kCanvasRows] = {
    "<A NAME=\"p01n08\"></A>",
    "              ______",
    "              |      b.",
    "              |      bp.",
    "              |      m.",
    "              |      mp.",
    "              |      d.",
    "              |      dp.",
    "<A NAME=\"p01n04\"></A>              |",
    "        ______",
    "        |      b.",
    "        |      bp.",
    "        |      m.",
    "        |      mp.",
    "        |      d.",
    "        |      dp.",
    "<A NAME=\"p01n09\"></A>        |     |",
    "        |     |_____",
    "        |            b.",
    "        |            bp.",
    "        |            d.",
    "        |            dp.",
    "<A NAME=\"p01n02\"></A>        |",
    "  ______",
    "  |      b.",
    "  |      bp.",
    "  |      m.",
    "  |      mp.",
    "  |      d.",
    "  |      dp.",
    "<A NAME=\"p01n10\"></A>  |     |",
    "  |     |     ______",
    "  |     |     |      b.",
    "  |     |     |      bp.",
    "  |     |     |      m.",
    "  |     |     |      mp.",
    "  |     |     |      d.",
    "  |     |     |      dp.",
    "<A NAME=\"p01n05\"></A>  |     |     |",
    "  |     |_____",
    "  |            b.",
    "  |            bp.",
    "  |            d.",
    "  |            dp.",
    "<A NAME=\"p01n11\"></A>  |           |",
    "  |           |_____",
    "  |                  b.",
    "  |                  bp.",
    "  |                  d.",
    "  |                  dp.",
    "<A NAME=\"p01n01\"></A>  |",
    "",
    "   b.",
    "   bp.",
    "   m.",
    "   mp.",
    "   d.",
    "   dp.",
    "  |",
    "  |Spouse:",
    "<A NAME=\"p01n12\"></A>  |",
    "  |           ______",
    "  |           |      b.",
    "  |           |      bp.",
    "  |           |      m.",
    "  |           |      mp.",
    "  |           |      d.",
    "  |           |      dp.",
    "<A NAME=\"p01n06\"></A>  |           |",
    "  |     ______",
    "  |     |      b.",
    "  |     |      bp.",
    "  |     |      m.",
    "  |     |      mp.",
    "  |     |      d.",
    "  |     |      dp.",
    "<A NAME=\"p01n13\"></A>  |     |     |",
    "  |     |     |_____",
    "  |     |            b.",
    "  |     |            bp.",
    "  |     |            d.",
    "  |     |            dp.",
    "<A NAME=\"p01n03\"></A>  |     |",
    "  |_____",
    "         b.",
    "         bp.",
    "         d.",
    "         dp.",
    "<A NAME=\"p01n14\"></A>        |",
    "        |     ______",
    "        |     |      b.",
    "        |     |      bp.",
    "        |     |      m.",
    "        |     |      mp.",
    "        |     |      d.",
    "        |     |      dp.",
    "<A NAME=\"p01n07\"></A>        |     |",
    "        |_____",
    "               b.",
    "               bp.",
    "               d.",
    "               dp.",
    "<A NAME=\"p01n15\"></A>              |",
    "              |_____",
    "                     b.",
    "                     bp.",
    "                     d.",
    "                     dp.",
};

constexpr std::size_t kAnchorLineWidth = 67;
constexpr std::size_t kPlainLineWidth = 69;

constexpr bool startsWithAnchor(const char* text) {
  const char anchor[] = "<A NAME=";
  for (std::size_t i = 0; i + 1 < sizeof anchor; ++i) {
    if (text[i] != anchor[i]) return false;
  }
  return true;
}

using TemplateTable = std::array<std::array<char, kTemplateWidth + 1>, kCanvasRows>;

// Anchor lines are padded to 67 characters, all others to 69.
constexpr TemplateTable makeTemplate() {
  TemplateTable table{};
  for (int row = 0; row < kCanvasRows; ++row) {
    const char* text = kTemplateText[row];
    std::size_t width = startsWithAnchor(text) ? kAnchorLineWidth : kPlainLineWidth;
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i) table[row][i] = text[i];
    for (; i < width; ++i) table[row][i] = ' ';
    table[row][i] = '\0';
  }
  return table;
}

constexpr TemplateTable kTemplate = makeTemplate();

// Row and column of each position's name; the column depends on the generation.
constexpr ChartSlot kSlots[kPositions] = {
    {51, 2},  {23, 8},  {83, 8},  {9, 14},  {39, 14}, {69, 14}, {97, 14}, {1, 20},
    {17, 20}, {31, 20}, {45, 20}, {61, 20}, {77, 20}, {89, 20}, {103, 20},
};

}  // namespace

const char* templateLine(int row) { return kTemplate[row].data(); }

const ChartSlot& chartSlot(int position) { return kSlots[position - 1]; }

ChartCanvas& canvas() { return chartState().canvas; }

void initCanvas() {
  for (int row = 0; row < kCanvasRows; ++row) {
    std::memcpy(canvas().rows[row], kTemplate[row].data(), std::strlen(kTemplate[row].data()) + 1);
  }
}

void writeCellMarkup(int row, int column, const char* markup) {
  std::size_t room = static_cast<std::size_t>(kRowEnd - column);
  std::size_t count = cutWithoutSplittingEntity(markup, room);
  overlayText(canvas().rows[row] + column, markup, static_cast<std::int16_t>(count));
}

void writeCellText(int row, int column, const char* text, int width) {
  std::size_t length = strnlen(text, static_cast<std::size_t>(width));
  if (column < 0 || column >= kRowEnd) {
    writeCellMarkup(row, column, escapeHtml(text, length).c_str());
    return;
  }
  // Escaped only as far as the row has room: the cut writeCellMarkup makes.
  char escaped[kRowWidth];
  std::size_t count = putEscapedHtmlWithin(escaped, text, length, static_cast<std::size_t>(kRowEnd - column));
  overlayText(canvas().rows[row] + column, escaped, static_cast<std::int16_t>(count));
}

// Each row with trailing blanks cut (as trimRight does) and a newline.
void writeCanvas(platform::File& page) {
  for (auto& row : canvas().rows) {
    std::size_t length = std::strlen(row);
    std::size_t kept = length;
    // Rows end in long runs of blanks: eight at a time first.
    std::uint64_t eight;
    while (kept > 8 && (std::memcpy(&eight, row + kept - 8, 8), eight == 0x2020202020202020ull)) kept -= 8;
    while (kept > 1 && row[kept - 1] == ' ') --kept;
    std::memset(row + kept, '\0', length - kept);
    row[kept] = '\n';
    page.write(row, kept + 1);
    row[kept] = '\0';
  }
}

}  // namespace chart
