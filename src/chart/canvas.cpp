#include "chart/canvas.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "gedcom/characters.h"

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

// Bytes putTrimmedRow may write past the end of what it keeps.
constexpr std::size_t kTrimSlack = 16;

// Copies the text of `row` to `out` with its trailing blanks cut, never the
// first character (as trimRight cuts); returns the end of the copy. Beyond
// it up to kRowWidth + kTrimSlack bytes of `out` may be overwritten. The
// terminator is found sixteen characters at a time while the row is copied,
// then the last non-blank by going back from it the same way.
char* putTrimmedRow(char* out, const char* row) {
  std::size_t length = 0;
#if defined(__SSE2__)
  const __m128i terminators = _mm_setzero_si128();
  for (;; length += 16) {
    if (length + 16 > static_cast<std::size_t>(kRowWidth)) {
      length += strnlen(row + length, kRowWidth - length);
      std::memcpy(out, row, length);
      break;
    }
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + length));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), block);
    if (unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, terminators)))) {
      length += static_cast<std::size_t>(__builtin_ctz(ends));
      break;
    }
  }
  std::size_t kept = length;
  const __m128i blanks = _mm_set1_epi8(' ');
  while (kept > 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + kept - 16));
    unsigned nonBlank = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, blanks))) & 0xFFFFu;
    if (nonBlank != 0) return out + kept - 16 + (32 - static_cast<std::size_t>(__builtin_clz(nonBlank)));
    kept -= 16;
  }
#else
  length = strnlen(row, kRowWidth);
  std::memcpy(out, row, length);
  std::size_t kept = length;
#endif
  while (kept > 1 && row[kept - 1] == ' ') --kept;
  return out + kept;
}

#if defined(__SSE2__)
// Writes the `count` characters of `text` at `at` when they need no entity
// and fit a few blocks of sixteen that end within the row (`rowEnd`): each
// block of the row is blended with the text and stored whole, and a
// terminator follows when the text covers the row's old one. False, with
// nothing written, for any other text.
bool writePlainCell(char* at, const char* rowEnd, const char* text, std::size_t count) {
  constexpr std::size_t kBlocks = 3;
  std::size_t blocks = (count + 15) / 16;
  if (blocks == 0 || blocks > kBlocks || at + blocks * 16 > rowEnd) return false;
  alignas(16) char padded[kBlocks * 16] = {};
  std::memcpy(padded, text, count);
  for (std::size_t b = 0; b < blocks; ++b) {
    __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16 * b));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('&')),
                                                _mm_cmpeq_epi8(block, _mm_set1_epi8('<'))),
                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('>')));
    if (_mm_movemask_epi8(special) != 0) return false;
  }
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  bool coversEnd = false;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::size_t inBlock = count - 16 * b < 16 ? count - 16 * b : 16;
    __m128i taken = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(inBlock)));
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * b));
    __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16 * b));
    coversEnd |= _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(row, _mm_setzero_si128()), taken)) != 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * b),
                     _mm_or_si128(_mm_and_si128(taken, block), _mm_andnot_si128(taken, row)));
  }
  if (coversEnd) at[count] = '\0';
  return true;
}
#endif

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
#if defined(__SSE2__)
  std::size_t fits = length <= room ? length : gedcom::cutToBytes(std::string_view(text, length), room);
  if (writePlainCell(at, rowText + kRowWidth, text, fits)) return;
#endif
  std::size_t before = strnlen(at, room);
  std::size_t count = putEscapedHtmlWithin(at, text, length, room);
  if (count > before) at[count] = '\0';
}

// Each row with trailing blanks cut (as trimRight does) and a newline, all
// gathered first and handed to the page in one write.
void writeCanvas(platform::File& page) {
  char text[kCanvasRows * (kRowWidth + 1) + kTrimSlack];
  char* end = text;
  for (const auto& row : canvas().rows) {
    end = putTrimmedRow(end, row);
    *end++ = '\n';
  }
  page.write(text, static_cast<std::size_t>(end - text));
}

}  // namespace chart
