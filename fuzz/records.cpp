// Arbitrary person and family records through the text fitting helpers and
// the person block. The records' text fields are always terminated, as the
// decoders leave them; every other byte is the input's.
//
// Input: a few control bytes (see Controls), then the bytes of the person,
// the spouse and a family record. Missing bytes are zero.
#include "gedcom/records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "chart/bookkeeping.h"
#include "chart/canvas.h"
#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "chart/name_index.h"
#include "chart/person_block.h"
#include "chart/settings.h"
#include "gedcom/index.h"
#include "harness.h"
#include "text/characters.h"
#include "text/html.h"

namespace {

// A few people and families for the marriage rows and the placements.
constexpr const char* kTinyTree =
    "0 HEAD\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 FAMS @F1@\n1 FAMC @F2@\n"
    "0 @I2@ INDI\n1 NAME Mary /Jones/\n1 SEX F\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Old & <Bold> /Smith/\n1 SEX M\n1 FAMS @F2@\n"
    "0 @I4@ INDI\n1 NAME Ann /Lee/\n1 FAMS @F2@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 MARR\n2 DATE 1 JAN 1900\n2 PLAC Boston, Suffolk, Mass,\n"
    "0 @F2@ FAM\n1 HUSB @I3@\n1 WIFE @I4@\n1 CHIL @I1@\n1 MARR\n2 DATE ABT 1870 & <later>\n"
    "2 PLAC a,b,c,d,e,f,g,h,i,j,k,l\n"
    "0 TRLR\n";

// Reads the input front to back; zeros once it is used up.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T number() {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(byte()) << (8 * i);
    return static_cast<T>(value);
  }
  void fill(void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = byte();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Controls {
  int positionIndex;
  std::int32_t rin;
  std::int16_t showRin;
  std::int16_t currentChart;
  std::string prefix;
  std::int16_t nameWidth;   // 5 to 100
  std::int16_t placeWidth;  // 1 to 100
  std::int16_t overlayMaximum;
  std::size_t overlayOffset;  // 0 to 99
  std::size_t rowLength;      // 0 to 199
  std::size_t escapeLimit;
  bool writePlacement;
  chart::ChartPlacement placement;
  std::int32_t placedRin;

  explicit Controls(Reader& in) {
    positionIndex = in.byte() % chart::kPositions;
    rin = in.number<std::int32_t>();
    showRin = in.number<std::int16_t>();
    currentChart = in.number<std::int16_t>();
    // The prefix is the user's own text, written into links as it stands;
    // letters, digits and a few marks keep the links checkable.
    static constexpr char kPrefixCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
    std::size_t prefixLength = in.byte() % (chart::kMaxPrefix + 1);
    for (std::size_t i = 0; i < prefixLength; ++i)
      prefix += kPrefixCharacters[in.byte() % (sizeof kPrefixCharacters - 1)];
    nameWidth = static_cast<std::int16_t>(5 + in.byte() % 96);
    placeWidth = static_cast<std::int16_t>(1 + in.byte() % 100);
    overlayMaximum = in.number<std::int16_t>();
    overlayOffset = in.byte() % 100;
    rowLength = in.byte() % 200;
    escapeLimit = in.byte();
    std::uint8_t flags = in.byte();
    writePlacement = (flags & 1) != 0;
    placement.chart = in.number<std::int16_t>();
    placement.positionIndex = in.byte();
    placement.placed = in.byte();
    // Only entries the placement file has, and the one just after it.
    placedRin = static_cast<std::int32_t>(in.byte() % (gedcom::rin_max() + 2));
  }
};

template <std::size_t N>
void terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

void terminate(gedcom::EventFact& event) {
  terminate(event.place);
  terminate(event.date);
}

void terminate(gedcom::PersonRecord& person) {
  terminate(person.surname);
  terminate(person.otherGivenNames);
  terminate(person.firstGivenName);
  terminate(person.suffix);
  for (gedcom::EventFact* event : {&person.birth, &person.christening, &person.death, &person.burial}) {
    terminate(*event);
  }
}

void checkTrim(const char* text) {
  std::string original = text;
  std::string copy = original + '\0';
  std::string trimmed = chart::plain::trimRight(copy.data());
  std::string expected = original;
  while (expected.size() > 1 && expected.back() == ' ') expected.pop_back();
  fuzzing::check(trimmed == expected, "trimRight cuts more or less than the trailing blanks");
}

std::string joined(const std::vector<const char*>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i][0] == '\0') continue;
    if (i > 0) text += ' ';
    text += parts[i];
  }
  return text;
}

std::size_t columns(const std::string& text) { return text::textColumns(text); }

// Columns of the first character of a text (with its marks), 0 when empty.
std::size_t firstCharacterColumns(const char* text) {
  return text[0] == '\0' ? 0 : text::clusterAt(text).columns;
}

// The given names keep one character each whatever its width, so a name can
// be wider than its width only by what those characters and the blanks take.
std::string fittedName(const gedcom::PersonRecord& person, chart::NameOrder order, std::int16_t width) {
  char out[chart::kNameTextSize];
  std::size_t length = chart::putName(out, person, chart::nameFieldLengths(person), order, width);
  fuzzing::check(length == std::strlen(out), "putName does not return the length of the name");
  return out;
}

// A name without any part is "(no name)", as far as the width lets it be.
bool checkNoName(const gedcom::PersonRecord& person, std::int16_t width) {
  if (person.firstGivenName[0] || person.otherGivenNames[0] || person.surname[0] || person.suffix[0]) return false;
  std::string expected = std::string(chart::kNoName).substr(0, static_cast<std::size_t>(width - 1));
  fuzzing::check(fittedName(person, chart::NameOrder::kGivenFirst, width) == expected &&
                     fittedName(person, chart::NameOrder::kSurnameFirst, width) == expected,
                 "a person without a name is not called (no name)");
  return true;
}

// The suffix goes before the first given name shrinks, so the given names'
// floor does not count it.
void checkNames(const gedcom::PersonRecord& person, std::int16_t width) {
  if (checkNoName(person, width)) return;
  std::size_t givenFloor = firstCharacterColumns(person.firstGivenName) + firstCharacterColumns(person.otherGivenNames);
  std::size_t room = static_cast<std::size_t>(width - 1);
  std::string full = joined({person.firstGivenName, person.otherGivenNames, person.surname, person.suffix});
  std::string out = fittedName(person, chart::NameOrder::kGivenFirst, width);
  std::size_t blanks = (person.otherGivenNames[0] ? 1 : 0) + (person.surname[0] ? 1 : 0);
  fuzzing::check(columns(out) <= std::max(room, givenFloor + blanks), "a full name is wider than its width");
  if (columns(full) <= room) fuzzing::check(full == out, "a full name that fits is not written whole");
  std::string index = joined({person.surname, person.firstGivenName, person.otherGivenNames, person.suffix});
  out = fittedName(person, chart::NameOrder::kSurnameFirst, width);
  blanks = (person.firstGivenName[0] ? 1 : 0) + (person.otherGivenNames[0] ? 1 : 0);
  fuzzing::check(columns(out) <= std::max(room, givenFloor + blanks), "an index name is wider than its width");
  if (columns(index) <= room) fuzzing::check(index == out, "an index name that fits is not written whole");
}

// Trailing blanks and a final comma go, and everything from the tenth comma on.
std::string expectedPlace(const char* place) {
  std::string text = place;
  while (text.size() > 1 && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.back() == ',') text.pop_back();
  std::size_t commas = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' && ++commas == 10) return text.substr(0, i);
  }
  return text;
}

void checkPlace(const char* place, std::int16_t width) {
  std::string out(place, chart::placeLength(place, std::strlen(place), width));
  std::size_t room = width > 0 ? static_cast<std::size_t>(width - 1) : 0;
  fuzzing::check(columns(out) <= room, "a place is wider than its width");
  // A text of blanks only shows as blanks however many are kept.
  bool onlyBlanks = place[0] != '\0' && std::strspn(place, " ") == std::strlen(place);
  if (width == chart::kTextWidth && !onlyBlanks) {
    std::string tidy = expectedPlace(place);
    tidy.resize(text::cutToColumns(tidy, room).bytes);
    fuzzing::check(tidy == out, "placeLength does not tidy the place as it should");
  }
}

// Room for the longest offset, a whole text field and the NUL after it.
constexpr std::size_t kOverlayRow = 100 + gedcom::kTextFieldSize + 1;

void checkOverlay(const char* text, const Controls& c) {
  char row[kOverlayRow];
  std::memset(row, '#', sizeof row);
  std::memset(row, 'x', c.rowLength);
  row[c.rowLength] = '\0';
  char expected[kOverlayRow];
  std::memcpy(expected, row, sizeof row);
  std::size_t count =
      c.overlayMaximum <= 0 ? 0 : std::min(std::strlen(text), static_cast<std::size_t>(c.overlayMaximum));
  bool overwroteEnd = std::memchr(expected + c.overlayOffset, '\0', count) != nullptr;
  std::memcpy(expected + c.overlayOffset, text, count);
  if (overwroteEnd) expected[c.overlayOffset + count] = '\0';
  chart::overlayText(row + c.overlayOffset, text, c.overlayMaximum);
  fuzzing::check(std::memcmp(row, expected, sizeof row) == 0,
                 "overlayText writes other bytes than it should");
}

const char* entityOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

void checkEscape(const char* text, std::size_t limit) {
  std::string_view whole(text);
  std::string escaped;
  std::vector<std::size_t> boundaries{0};  // the escaped size after each byte
  for (char c : whole) {
    const char* entity = entityOf(c);
    escaped += entity ? std::string(entity) : std::string(1, c);
    boundaries.push_back(escaped.size());
  }
  fuzzing::check(text::plain::escapeHtml(whole) == escaped, "escapeHtml does not write the three entities");
  std::size_t cut = text::cutWithoutSplittingEntity(escaped.c_str(), limit);
  std::size_t longest = 0;
  for (std::size_t b : boundaries) {
    if (b <= limit) longest = b;
  }
  fuzzing::check(cut == longest, "the cut is not the longest prefix without a split entity");
  // In a room of `limit` bytes, the escape of the longest start of whole characters that fits.
  std::size_t shown = 0;
  for (std::size_t at = 0; at < whole.size();) {
    at += text::clusterAt(whole.substr(at)).bytes;
    if (boundaries[at] > limit) break;
    shown = at;
  }
  char out[256 + text::kLongestEntity];
  text::Html html = text::putHtml(out, whole, text::kAnyColumns, limit);
  bool expected = html.shown == shown && std::string_view(out, html.bytes) == escaped.substr(0, boundaries[shown]);
  fuzzing::check(expected, "putHtml does not write the longest start of whole characters that fits");
}

void checkIndexLine(const gedcom::PersonRecord& person, int position, std::int32_t rin) {
  std::string line = chart::startIndexLine(person, position, rin);
  char date[sizeof person.birth.date];
  chart::appendIndexDate(line, chart::eventDate(date, person.birth));
  chart::appendIndexDate(line, chart::eventDate(date, person.death));
  fuzzing::check(line.size() <= chart::kLongestIndexLine,
                 "an index line is longer than the sort's records hold");
}

void checkCanvas() {
  std::set<std::string> targets;
  for (const auto& row : chart::canvas().rows) {
    std::size_t length = strnlen(row, chart::kRowWidth);
    fuzzing::check(length <= static_cast<std::size_t>(chart::kRowEnd), "a canvas row runs past its end");
    fuzzing::checkMarkup(std::string(row, length), targets);
  }
}

void fittingHelpers(const gedcom::PersonRecord& person, const gedcom::FamilyRecord& family,
                    const Controls& c) {
  for (const char* text : {person.surname, person.otherGivenNames, person.firstGivenName, person.suffix,
                           person.birth.place, person.birth.date, family.marriage.place}) {
    checkTrim(text);
    checkOverlay(text, c);
    checkEscape(text, c.escapeLimit);
  }
  checkNames(person, c.nameWidth);
  checkNames(person, chart::kTextWidth);
  for (const char* place : {person.birth.place, person.death.place, family.marriage.place}) {
    checkPlace(place, c.placeWidth);
    checkPlace(place, chart::kTextWidth);
  }
  char date[sizeof person.death.date];
  fuzzing::check(std::strcmp(chart::eventDate(date, person.death), person.death.date) == 0,
                 "eventDate is not the date text");
}

void personBlock(const gedcom::PersonRecord& person, const gedcom::PersonRecord& spouse, const Controls& c) {
  chart::ChartSettings& s = chart::settingsToSet();
  s.showRin = c.showRin;
  chart::chartRun().currentChart = c.currentChart;
  std::strcpy(s.filePrefix, c.prefix.c_str());
  if (c.writePlacement) chart::writePlacement(c.placement, c.placedRin);
  checkIndexLine(person, c.positionIndex + 1, c.rin);
  chart::initCanvas();
  std::int16_t full = 0;
  // A family link below 0 ends the run, as a failed lookup does.
  fuzzing::runUntilExit([&] { full = chart::placePerson(person, spouse, c.positionIndex, c.rin); });
  fuzzing::check(full == 0 || full == 1, "placePerson returns something other than 0 or 1");
  checkCanvas();
  // Back to the unplaced state for the next input.
  if (c.writePlacement) chart::writePlacement(chart::ChartPlacement{}, c.placedRin);
}

unsigned long inputsSinceIndexReopened = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::catchProgramExits();
  fuzzing::enterScratchDirectory("records");
  std::FILE* tree = std::fopen("tiny.ged", "w");
  fuzzing::check(tree && std::fputs(kTinyTree, tree) >= 0 && std::fclose(tree) == 0, "cannot write tiny.ged");
  gedcom::allocateIndexTables();
  gedcom::buildIndex("tiny.ged");
  gedcom::openIndex("tiny.ged");
  chart::createPlacementFile();
  chart::openNameIndexFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Controls controls(in);
  gedcom::PersonRecord person;
  gedcom::PersonRecord spouse;
  gedcom::FamilyRecord family;
  in.fill(&person, sizeof person);
  in.fill(&spouse, sizeof spouse);
  in.fill(&family, sizeof family);
  terminate(person);
  terminate(spouse);
  terminate(family.marriage);

  chart::resetSettings();
  fittingHelpers(person, family, controls);
  personBlock(person, spouse, controls);
  // The name index file would grow without end.
  if (++inputsSinceIndexReopened == 4096) {
    chart::openNameIndexFile();
    inputsSinceIndexReopened = 0;
  }
  return 0;
}
