#include "chart/person_block.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "chart/bookkeeping.h"
#include "chart/canvas.h"
#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "chart/name_index.h"
#include "chart/privacy.h"
#include "chart/settings.h"
#include "platform/console.h"
#include "platform/decimal.h"
#include "platform/file_names.h"
#include "text/characters.h"
#include "text/html.h"

namespace chart {

namespace {

// Room for a fitted name and "-" with a RIN.
constexpr std::size_t kNameBuffer = kNameTextSize + 16;

// The name as a cell shows it ("Living" for someone presumed living), with
// -R's RIN; returns the length of the text written (a NUL follows it).
std::size_t formatNameText(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                           std::int32_t rin, bool living) {
  std::size_t length = putDrawnName(out, person, lengths, living);
  if (settings().showRin == 0) return length;
  char* end = out + length;
  *end++ = '-';
  end = platform::putDecimal(end, rin, 0, 1);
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
  end = platform::putDecimal(end + 10, position, 2, 2);
  *end++ = ' ';
  text::Cut cut = text::cutToColumns(std::string_view(name, length), kShown);
  std::memset(end, ' ', kShown - cut.columns);
  end += kShown - cut.columns;
  std::memcpy(end, name, cut.bytes);
  end += cut.bytes;
  *end++ = '\r';
  platform::writeOut(line, static_cast<std::size_t>(end - line));
}

void drawCrossReference(int row, int column, const ChartPlacement& placement) {
  writeCellText(row + 2, column + 6, "This person is the same person");
  char opening[kMaxPrefix + platform::kChartLinkMarkup];
  char chart[platform::kChartNumberRoom];
  std::size_t chartLength = platform::formatChartNumber(chart, placement.chart);
  char* openingEnd = platform::putChartLink(opening, platform::linkPrefix(settings().filePrefix),
                                            std::string_view(chart, chartLength), placement.positionIndex + 1);
  static constexpr std::string_view kAsNumber = "as no. ";
  static constexpr std::string_view kOnChart = " on chart no. ";
  char text[48];
  char* end = text + kAsNumber.copy(text, kAsNumber.size());
  end = platform::putDecimal(end, placement.positionIndex + 1, 0, 1);
  end += kOnChart.copy(end, kOnChart.size());
  end = platform::putDecimal(end, placement.chart, 0, 1);
  writeCellLink(row + 3, column + 6, std::string_view(opening, static_cast<std::size_t>(openingEnd - opening)),
                std::string_view(text, static_cast<std::size_t>(end - text)), "</A>");
}

// An event's date and place go into a cell straight from the record, as
// eventDate and placeLength leave them.
std::size_t drawDate(int row, int column, const gedcom::EventFact& event) {
  std::size_t length = eventDateLength(event);
  writeCellText(row, column, std::string_view(event.date, length));
  return length;
}

void drawPlace(int row, int column, const gedcom::EventFact& event) {
  std::size_t length = placeLength(event.place, fieldLength(event.place), kTextWidth);
  writeCellText(row, column, std::string_view(event.place, length));
}

// The marriage of the couple: of the person's families, in record order, the
// first whose partner is the spouse shown beside the person; the families
// after it are not read. They are read even when the marriage is not to be
// `shown` (someone presumed living), so that their messages come as in a run
// that shows it.
void drawMarriage(int row, int column, const gedcom::PersonRecord& person,
                  const gedcom::PersonRecord& spouse, bool shown) {
  gedcom::FamilyRecord family;
  for (std::int32_t mrin : gedcom::spouseFamilies(person)) {
    gedcom::readFamily(mrin, family);
    std::int32_t partner = person.sex == 'M' ? family.wife : family.husband;
    if (partner != spouse.rin) continue;
    if (shown) {
      drawDate(row + 3, column + 6, family.marriage);
      drawPlace(row + 4, column + 6, family.marriage);
    }
    return;
  }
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
  std::size_t length = putName(name, person, lengths, NameOrder::kSurnameFirst, kTextWidth);
  text::Html html = text::putHtml(line.end, std::string_view(name, length), kIndexNameWidth, kIndexNameBytes);
  line.end += html.bytes;
  line.putBlanks(kIndexNameWidth - text::textColumns(std::string_view(name, html.shown)));
  line.put("</A> ", 5);
  line.end = platform::putDecimal(line.end, rin, 5, 1);
}

// A blank and the `length` bytes of the date, HTML-safe and right-aligned in 14 columns.
void appendIndexDate(IndexLine& line, const char* date, std::size_t length) {
  line.put(" ", 1);
  char escaped[kIndexDateBytes];
  text::Html html = text::putHtml(escaped, std::string_view(date, length), text::kAnyColumns, kIndexDateBytes);
  std::size_t columns = text::textColumns(std::string_view(date, html.shown));
  if (columns < kIndexDateWidth) line.putBlanks(kIndexDateWidth - columns);
  line.put(escaped, html.bytes);
}

}  // namespace

std::size_t putDrawnName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                         bool living) {
  if (!living) return putName(out, person, lengths, NameOrder::kGivenFirst, kTextWidth);
  std::size_t length = kLivingName.copy(out, kLivingName.size());
  out[length] = '\0';
  return length;
}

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
  const bool living = drawnAsLiving(rin);
  char name[kNameBuffer];
  std::size_t nameLength = formatNameText(name, person, lengths, rin, living);
  showProgress(position, name, nameLength);
  writeCellText(slot.row, slot.column, std::string_view(name, nameLength));

  // The -s spouse of a start chart stands on no pedigree: only their own record counts.
  const bool spouseLiving = position == 1 && chartRun().rootGeneration == 1 ? drawnAsLivingByOwnRecord(spouse.rin)
                                                                             : drawnAsLiving(spouse.rin);
  if (position == 1 && spouse.rin != 0) {
    char spouseName[kNameBuffer];
    std::size_t spouseLength =
        formatNameText(spouseName, spouse, nameFieldLengths(spouse), spouse.rin, spouseLiving);
    writeCellText(slot.row + 8, slot.column + 9, std::string_view(spouseName, spouseLength));  // the "Spouse:" row
  }

  ChartPlacement placement;
  readPlacement(placement, rin);
  if (placement.placed != 0 && position != 1) {
    drawCrossReference(slot.row, slot.column, placement);
    return 0;
  }

  // The template's labels stay; nothing of the person's life is written, nor listed.
  if (living) {
    if (hasMarriageRows) drawMarriage(slot.row, slot.column, person, spouse, false);
    return 1;
  }

  IndexLine indexLine;
  startIndexLine(indexLine, person, lengths, position, rin);
  const int column = slot.column + 6;
  std::size_t birthDate = drawDate(slot.row + 1, column, person.birth);
  appendIndexDate(indexLine, person.birth.date, birthDate);
  drawPlace(slot.row + 2, column, person.birth);
  if (hasMarriageRows) drawMarriage(slot.row, slot.column, person, spouse, !spouseLiving);
  std::size_t deathDate = drawDate(slot.row + 3 + deathOffset, column, person.death);
  appendIndexDate(indexLine, person.death.date, deathDate);
  writeNameIndexLine(indexLine.text, indexLine.length());
  drawPlace(slot.row + 4 + deathOffset, column, person.death);
  return 1;
}

}  // namespace chart
