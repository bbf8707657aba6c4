#include "chart/canvas.h"

#include <array>
#include <cstring>

#include "chart/fitting.h"
#include "platform/bytes.h"
#include "text/html.h"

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
// first character (as plain::trimRight cuts); returns the end of the copy. Beyond
// it up to kRowWidth bytes of `out` may be overwritten.
char* putTrimmedRow(char* out, const char* row) {
  // The whole row goes over in moves of a size known here; only its text is kept.
  std::memcpy(out, row, kRowWidth);
  std::size_t length = platform::zeroAt(row, kRowWidth);
  if (length <= 1) return out + length;
  const char* last = platform::lastNotOf(row + 1, length - 1, ' ');
  return out + (last ? last - row + 1 : 1);
}

// Row and column of each position's name; the column depends on the generation.
constexpr ChartSlot kSlots[kPositions] = {
    {51, 2},  {23, 8},  {83, 8},  {9, 14},  {39, 14}, {69, 14}, {97, 14}, {1, 20},
    {17, 20}, {31, 20}, {45, 20}, {61, 20}, {77, 20}, {89, 20}, {103, 20},
};

}  // namespace

const ChartSlot& chartSlot(int position) { return kSlots[position - 1]; }

void initCanvas() {
  ChartCanvas& target = canvas();
  for (int row = 0; row < kCanvasRows; ++row) std::memcpy(target.rows[row], kTemplate[row].data(), kRowStart);
}

void writeCellMarkup(int row, int column, const char* markup) {
  std::size_t room = static_cast<std::size_t>(kRowEnd - column);
  std::size_t count = text::cutWithoutSplittingEntity(markup, room);
  overlayText(canvas().rows[row] + column, markup, static_cast<std::int16_t>(count));
}

// Escaped straight into the row, only as far as it has room (the cut
// writeCellMarkup makes); as overlayText does, a terminator follows when the
// text covers the row's old one.
void writeCellText(int row, int column, std::string_view text) {
  // Many events lack a date or place: nothing to write changes nothing.
  if (text.empty()) return;
  char* at = canvas().rows[row] + column;
  std::size_t room = static_cast<std::size_t>(kRowEnd - column);
  std::size_t before = platform::zeroAt(at, room);
  std::size_t count = text::putHtml(at, text, kCellWidth, room).bytes;
  if (count > before) at[count] = '\0';
}

void writeCellLink(int row, int column, std::string_view opening, std::string_view text, std::string_view closing) {
  std::size_t markup = opening.size() + closing.size();
  std::size_t room = static_cast<std::size_t>(kRowEnd - column);
  std::size_t fits = room > markup ? room - markup : 0;
  // At most the room or the markup, whichever is more.
  char link[2 * kRowWidth];
  char* end = link + opening.copy(link, opening.size());
  end += text::putHtml(end, text, text::kAnyColumns, fits).bytes;
  end += closing.copy(end, closing.size());
  *end = '\0';
  writeCellMarkup(row, column, link);
}

// Each row with trailing blanks cut (as plain::trimRight does) and a newline, all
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

namespace plain {

char* trimRight(char* text) {
  std::size_t length = std::strlen(text);
  std::size_t kept = length;
  while (kept > 1 && text[kept - 1] == ' ') --kept;
  std::memset(text + kept, '\0', length - kept);
  return text;
}

}  // namespace plain

}  // namespace chart
