#include "chart/person_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chart/bookkeeping.h"
#include "chart/canvas.h"
#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "gedcom/characters.h"
#include "platform/console.h"
#include "platform/file_names.h"

namespace chart {

namespace {

// Room for a fitted name and "-" with a RIN.
constexpr std::size_t kNameBuffer = kNameTextSize + 16;

// Bytes of the first `columns` columns of a text of `length` bytes.
std::size_t bytesWithin(const char* text, std::size_t length, std::size_t columns) {
  // No character is narrower than one column per byte: a short text fits whole.
  if (length <= columns) return length;
  return gedcom::cutToColumns(std::string_view(text, length), columns).bytes;
}

// Bytes of what fits a 36-column cell.
std::size_t cellBytes(const char* text, std::size_t length) { return bytesWithin(text, length, kCellWidth); }

// Columns of a text of `length` bytes.
std::size_t columnsOf(const char* text, std::size_t length) {
  std::string_view whole(text, length);
  return gedcom::isAscii(whole) ? length : gedcom::textColumns(whole);
}

// Returns the length of the text written (a NUL follows it).
std::size_t formatNameText(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                           std::int32_t rin) {
  std::size_t length = putFullName(out, person, lengths, kTextWidth);
  if (settings().showRin == 0) return length;
  char* end = out + length;
  *end++ = '-';
  end = putDecimal(end, rin, 0, 1);
  *end = '\0';
  return static_cast<std::size_t>(end - out);
}

// The number of the current chart as its page name shows it, which every
// person of the chart shows twice (progress line and index line): written
// once per chart.
std::string_view currentChartNumber() {
  ChartNumberText& cache = chartState().chartNumber;
  std::int32_t chart = chartRun().currentChart;
  if (!cache.made || cache.chart != chart) {
    cache.length = platform::formatChartNumber(cache.text, chart);
    cache.chart = chart;
    cache.made = true;
  }
  return std::string_view(cache.text, cache.length);
}

// The progress line "Chart %3.3d Position %2.2d %32.32s\r" on standard output,
// the name cut to 32 columns and right-aligned in them.
void showProgress(int position, const char* name, std::size_t length) {
  constexpr std::size_t kShown = 32;
  char line[64 + kNameBuffer];
  char* end = line;
  std::memcpy(end, "Chart ", 6);
  std::string_view chart = currentChartNumber();
  std::memcpy(end + 6, chart.data(), chart.size());
  end += 6 + chart.size();
  std::memcpy(end, " Position ", 10);
  end = putDecimal(end + 10, position, 2, 2);
  *end++ = ' ';
  gedcom::Cut cut = gedcom::cutToColumns(std::string_view(name, length), kShown);
  std::memset(end, ' ', kShown - cut.columns);
  end += kShown - cut.columns;
  std::memcpy(end, name, cut.bytes);
  end += cut.bytes;
  *end++ = '\r';
  platform::writeOut(line, static_cast<std::size_t>(end - line));
}

void drawCrossReference(int row, int column, const ChartPlacement& placement) {
  writeCellText(row + 2, column + 6, "This person is the same person");
  char opening[kMaxPrefix + platform::kChartLinkMarkup + 8];
  char chart[platform::kChartNumberRoom];
  std::size_t chartLength = platform::formatChartNumber(chart, placement.chart);
  *platform::putChartLink(opening, platform::linkPrefix(settings().filePrefix), std::string_view(chart, chartLength),
                          placement.positionIndex + 1) = '\0';
  char text[48];
  std::snprintf(text, sizeof text, "as no. %d on chart no. %d", placement.positionIndex + 1, placement.chart);
  const char* closing = "</A>";
  // The row ends at its last column; the text is shortened there rather than
  // the link's own markup, which would leave the link unclosed.
  std::size_t markup = std::strlen(opening) + std::strlen(closing);
  std::size_t room = static_cast<std::size_t>(kRowEnd - (column + 6));
  std::size_t fits = room > markup ? room - markup : 0;
  if (std::strlen(text) > fits) text[fits] = '\0';
  std::string link = std::string(opening) + text + closing;
  writeCellMarkup(row + 3, column + 6, link.c_str());
}

// An event's date and place go into a cell straight from the record, as
// eventDate and formatPlace would leave them.
std::size_t drawDate(int row, int column, const gedcom::EventFact& event) {
  std::size_t length = eventDateLength(event);
  writeCellChars(row, column, event.date, cellBytes(event.date, length));
  return length;
}

void drawPlace(int row, int column, const gedcom::EventFact& event) {
  std::size_t length = placeLength(event.place, fieldLength(event.place), kTextWidth);
  writeCellChars(row, column, event.place, cellBytes(event.place, length));
}

// Marriage data only for the family named by fams, and only when its partner
// is the spouse shown beside the person.
void drawMarriage(int row, int column, const gedcom::PersonRecord& person,
                  const gedcom::PersonRecord& spouse) {
  if (person.fams == 0) return;
  gedcom::FamilyRecord family;
  gedcom::readFamily(person.fams, family);
  std::int32_t partner = person.sex == 'M' ? family.wife : family.husband;
  if (partner != spouse.rin) return;
  drawDate(row + 3, column + 6, family.marriage);
  drawPlace(row + 4, column + 6, family.marriage);
}

// A NameIndexLine built in place; no line is longer than kLongestIndexLine.
struct IndexLine {
  char text[kLongestIndexLine + 32];
  char* end = text;

  void put(const char* part, std::size_t size) {
    std::memcpy(end, part, size);
    end += size;
  }
  void putBlanks(std::size_t count) {
    std::memset(end, ' ', count);
    end += count;
  }
  std::size_t length() const { return static_cast<std::size_t>(end - text); }
};

// The link to `position` of the current chart, then the index name and
// "</A> %5ld" of the RIN.
void startIndexLine(IndexLine& line, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                    int position, std::int32_t rin) {
  line.end = platform::putChartLink(line.end, platform::linkPrefix(settings().filePrefix), currentChartNumber(),
                                    position);
  char name[kNameTextSize];
  std::size_t length = putIndexName(name, person, lengths, kTextWidth);
  gedcom::Cut cut = gedcom::cutToColumns(std::string_view(name, length), kIndexNameWidth);
  std::size_t shown = 0;
  line.end += putEscapedHtmlWithin(line.end, name, cut.bytes, kIndexNameBytes, &shown);
  line.putBlanks(kIndexNameWidth - (shown == cut.bytes ? cut.columns : columnsOf(name, shown)));
  line.put("</A> ", 5);
  line.end = putDecimal(line.end, rin, 5, 1);
}

// A blank and the `length` bytes of the date, HTML-safe and right-aligned in 14 columns.
void appendIndexDate(IndexLine& line, const char* date, std::size_t length) {
  line.put(" ", 1);
  char escaped[kIndexDateBytes];
  std::size_t shown = 0;
  std::size_t size = putEscapedHtmlWithin(escaped, date, length, kIndexDateBytes, &shown);
  std::size_t columns = columnsOf(date, shown);
  if (columns < kIndexDateWidth) line.putBlanks(kIndexDateWidth - columns);
  line.put(escaped, size);
}

}  // namespace

std::string startIndexLine(const gedcom::PersonRecord& person, int position, std::int32_t rin) {
  IndexLine line;
  startIndexLine(line, person, nameFieldLengths(person), position, rin);
  return std::string(line.text, line.length());
}

void appendIndexDate(std::string& line, const char* date) {
  IndexLine indexLine;
  appendIndexDate(indexLine, date, std::strlen(date));
  line.append(indexLine.text, indexLine.length());
}

std::int16_t placePerson(const gedcom::PersonRecord& person, const gedcom::PersonRecord& spouse,
                         int positionIndex, std::int32_t rin) {
  const int position = positionIndex + 1;
  const bool hasMarriageRows = position == 1 || position % 2 == 0;
  const int deathOffset = hasMarriageRows ? 2 : 0;
  const ChartSlot& slot = chartSlot(position);

  // The name fields are measured once for the cell, the progress line and the index line.
  const NameFieldLengths lengths = nameFieldLengths(person);
  char name[kNameBuffer];
  std::size_t nameLength = formatNameText(name, person, lengths, rin);
  showProgress(position, name, nameLength);
  writeCellChars(slot.row, slot.column, name, cellBytes(name, nameLength));

  if (position == 1 && spouse.rin != 0) {
    char spouseName[kNameBuffer];
    std::size_t spouseLength = formatNameText(spouseName, spouse, nameFieldLengths(spouse), spouse.rin);
    writeCellChars(slot.row + 8, slot.column + 9, spouseName, cellBytes(spouseName, spouseLength));  // the "Spouse:" row
  }

  ChartPlacement placement;
  readPlacement(placement, rin);
  if (placement.placed != 0 && position != 1) {
    drawCrossReference(slot.row, slot.column, placement);
    return 0;
  }

  IndexLine indexLine;
  startIndexLine(indexLine, person, lengths, position, rin);
  const int column = slot.column + 6;
  std::size_t birthDate = drawDate(slot.row + 1, column, person.birth);
  appendIndexDate(indexLine, person.birth.date, birthDate);
  drawPlace(slot.row + 2, column, person.birth);
  if (hasMarriageRows) drawMarriage(slot.row, slot.column, person, spouse);
  std::size_t deathDate = drawDate(slot.row + 3 + deathOffset, column, person.death);
  appendIndexDate(indexLine, person.death.date, deathDate);
  writeNameIndexLine(indexLine.text, indexLine.length());
  drawPlace(slot.row + 4 + deathOffset, column, person.death);
  return 1;
}

}  // namespace chart
