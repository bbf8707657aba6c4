#include "chart/canvas.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "chart/fitting.h"
#include "gedcom/characters.h"
#include "platform/bytes.h"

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

// Bytes copied into each row: a line with its terminator, rounded up so that
// each copy is a few fixed moves. What lies behind a terminator is never seen.
constexpr std::size_t kRowStart = 80;
static_assert(kPlainLineWidth + 1 <= kRowStart && kRowStart <= kTemplateWidth + 1 && kRowStart <= kRowWidth);

// Copies the text of `row` to `out` with its trailing blanks cut, never the
// first character (as trimRight cuts); returns the end of the copy. Beyond
// it up to kRowWidth bytes of `out` may be overwritten.
char* putTrimmedRow(char* out, const char* row) {
  // The whole row goes over in moves of a size known here; only its text is kept.
  std::memcpy(out, row, kRowWidth);
  std::size_t length = platform::zeroAt(row, kRowWidth);
  if (length <= 1) return out + length;
  const char* last = platform::lastNotOf(row + 1, length - 1, ' ');
  return out + (last ? last - row + 1 : 1);
}

// Writes the `count` characters of `text` at `at` when none needs an entity,
// and a terminator after them when they cover the row's old one; false,
// with nothing written, for any other text.
bool writePlainCell(char* at, const char* text, std::size_t count) {
  if (platform::firstOf<'&', '<', '>'>(text, count)) return false;
  bool coversEnd = platform::zeroAt(at, count) < count;
  std::memcpy(at, text, count);
  if (coversEnd) at[count] = '\0';
  return true;
}

// Row and column of each position's name; the column depends on the generation.
constexpr ChartSlot kSlots[kPositions] = {
    {51, 2},  {23, 8},  {83, 8},  {9, 14},  {39, 14}, {69, 14}, {97, 14}, {1, 20},
    {17, 20}, {31, 20}, {45, 20}, {61, 20}, {77, 20}, {89, 20}, {103, 20},
};

}  // namespace

const char* templateLine(int row) { return kTemplate[row].data(); }

const ChartSlot& chartSlot(int position) { return kSlots[position - 1]; }

void initCanvas() {
  ChartCanvas& target = canvas();
  for (int row = 0; row < kCanvasRows; ++row) std::memcpy(target.rows[row], kTemplate[row].data(), kRowStart);
}

void writeCellMarkup(int row, int column, const char* markup) {
  std::size_t room = static_cast<std::size_t>(kRowEnd - column);
  std::size_t count = cutWithoutSplittingEntity(markup, room);
  overlayText(canvas().rows[row] + column, markup, static_cast<std::int16_t>(count));
}

void writeCellText(int row, int column, const char* text, int width) {
  std::string_view whole(text);
  writeCellChars(row, column, text, gedcom::cutToColumns(whole, static_cast<std::size_t>(width)).bytes);
}

void writeCellChars(int row, int column, const char* text, std::size_t length) {
  // Many events lack a date or place: nothing to write changes nothing.
  if (length == 0) return;
  if (column < 0 || column >= kRowEnd) {
    writeCellMarkup(row, column, escapeHtml(text, length).c_str());
    return;
  }
  // Escaped straight into the row, only as far as it has room (the cut
  // writeCellMarkup makes); as overlayText does, a terminator follows when
  // the text covers the row's old one.
  char* rowText = canvas().rows[row];
  char* at = rowText + column;
  std::size_t room = static_cast<std::size_t>(kRowEnd - column);
  std::size_t fits = length <= room ? length : gedcom::cutToBytes(std::string_view(text, length), room);
  if (writePlainCell(at, text, fits)) return;
  std::size_t before = strnlen(at, room);
  std::size_t count = putEscapedHtmlWithin(at, text, length, room);
  if (count > before) at[count] = '\0';
}

// Each row with trailing blanks cut (as trimRight does) and a newline, all
// gathered first and handed to the page in one write.
void writeCanvas(std::string& page) {
  char text[kCanvasRows * (kRowWidth + 1)];
  char* end = text;
  for (const auto& row : canvas().rows) {
    end = putTrimmedRow(end, row);
    *end++ = '\n';
  }
  page.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace chart
