// The chart canvas: 108 text rows filled from the built-in pedigree template,
// and where each of the 15 positions stands on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace chart {

constexpr int kCanvasRows = 108;
/// Row width with its terminator: a row holds at most 169 characters.
constexpr int kRowWidth = 170;
/// A row's text ends before this column; longer text is cut there.
constexpr int kRowEnd = kRowWidth - 1;
constexpr int kPositions = 15;
/// Width of a cell of a person block, in characters.
constexpr int kCellWidth = 36;
/// Longest template line, in characters.
constexpr int kTemplateWidth = 89;

struct ChartCanvas {
  char rows[kCanvasRows][kRowWidth];
};

/// Name cell of a position: row and column.
struct ChartSlot {
  std::int16_t row;
  std::int16_t column;
};

/// The slot of position number `position` (1 to 15).
const ChartSlot& chartSlot(int position);

/// The one canvas of the run, held in the chart state (chart_state.h).
ChartCanvas& canvas();

/// Copies every template line into its canvas row, terminator included.
void initCanvas();

/// Writes the first kCellWidth columns of the GEDCOM text `text` (no NUL in
/// it), made HTML-safe, at (`row`, `column`), a column before the row end;
/// text past the row end is cut.
void writeCellText(int row, int column, std::string_view text);

/// Writes page markup whole at (`row`, `column`); text past the row end is cut.
void writeCellMarkup(int row, int column, const char* markup);

/// Writes the link markup `opening`, `text` made HTML-safe and the markup
/// `closing` at (`row`, `column`). The row ends at its last column: the text
/// is shortened there, to whole characters and entities, rather than the
/// link's own markup, which would leave the link unclosed. `opening` and
/// `closing` together are shorter than a row.
void writeCellLink(int row, int column, std::string_view opening, std::string_view text, std::string_view closing);

/// Writes the 108 rows, trailing blanks cut, each with a newline, onto the end of `page`.
void writeCanvas(std::string& page);

namespace plain {

/// Replaces trailing blanks by NULs, never touching the first character;
/// returns `text`: the plain twin of the rows' cut in writeCanvas.
char* trimRight(char* text);

}  // namespace plain

}  // namespace chart
