#include "gedcom/records.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "gedcom/dates.h"
#include "gedcom/index.h"
#include "gedcom/index_check.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "gedcom/record_lines.h"
#include "gedcom/state.h"
#include "gedcom/tag_key.h"
#include "gedcom/tag_lookup.h"
#include "platform/bytes.h"
#include "platform/fatal.h"
#include "platform/mapped_file.h"
#include "text/characters.h"

namespace gedcom {
namespace {

void clearEvent(EventFact& event) { event.place[0] = event.date[0] = '\0'; }

// The name fields of `person` from the value of a NAME line, which runs up
// to `end`.
void splitNameValue(const char* value, const char* end, PersonRecord& person);

// What a level-1 line did to the decoding of its record.
enum class Step { kNext, kPending, kEnd };

using TextField = char[kTextFieldSize];

// The text in the file's character set (a line's worth at most) converted to
// UTF-8 into `field`, which has room for a whole line converted; returns its size.
std::size_t convertInto(TextField& field, const char* text, std::size_t length) {
  if (length > kRecordLineLimit - 1) length = kRecordLineLimit - 1;
  return convertText(moduleState().charset, std::string_view(text, length), field);
}

// The text converted and cut to `columns` into `field`; returns the bytes kept.
std::size_t storeText(TextField& field, const char* text, std::size_t length, std::size_t columns) {
  if (length == 0) {  // most people have no other given names, no suffix
    field[0] = '\0';
    return 0;
  }
  std::size_t size = convertInto(field, text, length);
  std::size_t kept = text::bytesWithinColumns(std::string_view(field, size), columns);
  field[kept] = '\0';
  return kept;
}

// A name part: converted, cut, then trailing spaces dropped (never the first character).
void storeName(TextField& field, const char* text, std::size_t length) {
  std::size_t kept = storeText(field, text, length, kNameColumns);
  while (kept > 1 && field[kept - 1] == ' ') field[--kept] = '\0';
}

void storeValue(TextField& field, const char* value, const char* end, std::size_t columns) {
  storeText(field, value, static_cast<std::size_t>(end - value), columns);
}

// A DATE value: converted, its calendars named, then cut to its columns.
void storeDate(TextField& field, const char* value, const char* end) {
  std::string_view date(field, convertInto(field, value, static_cast<std::size_t>(end - value)));
  char named[kTextFieldSize + kCalendarGrowth];
  if (std::optional<std::size_t> namedLength = dateWithCalendarNames(date, named)) {
    date = std::string_view(named, *namedLength);
  }
  std::size_t kept = text::bytesWithinColumns(date, kDateColumns);
  // Names longer than their escapes could, in theory, outgrow the field.
  if (kept > kTextFieldSize - 1) kept = text::cutToBytes(date, kTextFieldSize - 1);
  if (date.data() != field) std::memcpy(field, date.data(), kept);
  field[kept] = '\0';
}

// Reads the lines below an event line of `level` into `event`; true with the
// first line after the event the current one of `lines`, false at end of
// file or trailer.
bool readEventLines(EventFact& event, std::int16_t level, RecordLines& lines) {
  for (;;) {
    if (!lines.next()) return false;
    const char* cursor = lines.begin();
    std::int16_t lineLevel = gedLevelWithin(cursor, lines.end());
    if (lineLevel <= 0 || lineLevel <= level) return true;
    if (lineLevel != level + 1) continue;
    std::int16_t code = gedTagCode(cursor);
    if (code == kTagDate) {
      storeDate(event.date, gedValueAfterTag(cursor, lines.end()), lines.end());
    } else if (code == kTagPlac) {
      storeValue(event.place, gedValueAfterTag(cursor, lines.end()), lines.end(), kPlaceColumns);
    }
  }
}

Step eventStep(EventFact& event, RecordLines& lines) {
  return readEventLines(event, 1, lines) ? Step::kPending : Step::kEnd;
}

// The first character of the value of the line whose tag begins at `tag`,
// 0 when it has none.
char firstOfValue(const char* tag, const RecordLines& lines) {
  const char* value = gedValueAfterTag(tag, lines.end());
  return value < lines.end() ? *value : '\0';
}

// GEDCOM 7 writes @VOID@ where a pointer has no target.
bool isVoidPointer(const TagKey& key) { return std::strcmp(key.name, "VOID") == 0; }

// The RIN or MRIN of the tag `key`; 0 when the index has no individual or
// family of that tag.
std::int32_t numberOfTag(const TagKey& key) {
  TagHit hit;
  bool found = findTagKey(key, hit);
  std::int32_t number = found ? hit.number : 0;
  if (!found) {
    checkMissedReference(key);
  } else if (number != 0) {
    // A kept record gives the same answer every time: checked once.
    bool checked = hit.entry && (hit.entry->state & TagChains::kChecked);
    if (!checked) checkReferenceNumber(number, key);
    if (hit.entry) hit.entry->state |= TagChains::kChecked;
  }
  return number;
}

// The RIN or MRIN named by the cross-reference of the line whose tag begins
// at `tag`; 0 when it points nowhere, and 0 with `message` when the index has
// no individual or family of that tag (unless it is null).
std::int32_t reference(const char* tag, RecordLines& lines, const char* message) {
  TagKey key = lineXref(tag, lines.end()).key;
  if (isVoidPointer(key)) return 0;
  std::int32_t number = numberOfTag(key);
  if (number == 0 && message) {
    platform::printError(message, lines.text());
    ++moduleState().messagesPrinted;
  }
  return number;
}

// Reads the lines of the record after its level-0 line, handing every
// level-1 line with its tag code to `act`.
template <class Act>
void decodeRecord(RecordLines& lines, Act act) {
  bool pending = false;
  for (;;) {
    if (!pending && !lines.next()) return;
    pending = false;
    const char* cursor = lines.begin();
    std::int16_t level = gedLevelWithin(cursor, lines.end());
    if (level <= 0) return;
    if (level != 1) continue;
    Step step = act(gedTagCode(cursor), cursor, lines);
    if (step == Step::kEnd) return;
    pending = step == Step::kPending;
  }
}

// Positions the GEDCOM file at the record of a rin or mrin entry and reads
// past its level-0 line, which must be the header of the record it names.
void enterRecord(const RinRecord& entry, RecordLines& lines) {
  bool read = moduleState().gedcomFile.seek(entry.offset) && lines.next();
  checkRecordHeader(read, lines.begin(), lines.end(), entry.name);
}

// Copies and clears of the decoded records. A text field holds a whole line
// converted, but mostly a few bytes: only the text and its NUL are copied,
// and a record is cleared by ending each text at its start.
inline void copyText(TextField& to, const TextField& from) {
  if (from[0] == '\0') {  // most events have no date or place
    to[0] = '\0';
    return;
  }
  std::size_t length = platform::zeroAt(from, sizeof from - 1);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

void copyEvent(EventFact& to, const EventFact& from) {
  copyText(to.place, from.place);
  copyText(to.date, from.date);
}

// Spreads neighbouring numbers (a chart's people) over the cache slots.
std::size_t cacheSlot(std::int32_t number) {
  static_assert(kCacheSlots == 1024, "the slot takes the top 10 bits of the product");
  return (static_cast<std::uint32_t>(number) * 2654435761u) >> 22;
}

// The text fields of a record, in the order a cache slot keeps them.
std::array<char*, kPersonTexts> textsOf(PersonRecord& p) {
  return {p.surname,          p.otherGivenNames, p.firstGivenName, p.suffix,      p.birth.place, p.birth.date,
          p.christening.place, p.christening.date, p.death.place,  p.death.date, p.burial.place, p.burial.date};
}
std::array<char*, kFamilyTexts> textsOf(FamilyRecord& f) { return {f.marriage.place, f.marriage.date}; }

// Puts the texts into `text` (room `room`) one after another, with their NULs; false when they do not fit.
template <std::size_t N>
bool packTexts(const std::array<char*, N>& fields, std::uint16_t (&length)[N], char* text, std::size_t room) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t size = fields[i][0] == '\0' ? 0 : platform::zeroAt(fields[i], kTextFieldSize - 1);
    if (size + 1 > room - at) return false;
    std::memcpy(text + at, fields[i], size);
    text[at + size] = '\0';
    length[i] = static_cast<std::uint16_t>(size);
    at += size + 1;
  }
  return true;
}

template <std::size_t N>
void unpackTexts(const std::array<char*, N>& fields, const std::uint16_t (&length)[N], const char* text) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (length[i] == 0) {  // most events have no date or place
      fields[i][0] = '\0';
    } else {
      std::memcpy(fields[i], text + at, length[i] + 1u);
    }
    at += length[i] + 1u;
  }
}

bool pack(PersonRecord& from, PackedPerson& to) {
  to.fams = from.fams;
  to.famc = from.famc;
  to.firstFams = from.firstFams;
  to.famsFound = from.famsFound;
  to.rin = from.rin;
  to.sex = from.sex;
  return packTexts(textsOf(from), to.length, to.text, sizeof to.text);
}

bool pack(FamilyRecord& from, PackedFamily& to) {
  to.husband = from.husband;
  to.wife = from.wife;
  to.child = from.child;
  to.mrin = from.mrin;
  return packTexts(textsOf(from), to.length, to.text, sizeof to.text);
}

void unpack(const PackedPerson& from, PersonRecord& to) {
  to.fams = from.fams;
  to.famc = from.famc;
  to.firstFams = from.firstFams;
  to.famsFound = from.famsFound;
  to.rin = from.rin;
  to.sex = from.sex;
  unpackTexts(textsOf(to), from.length, from.text);
}

void unpack(const PackedFamily& from, FamilyRecord& to) {
  to.husband = from.husband;
  to.wife = from.wife;
  to.child = from.child;
  to.mrin = from.mrin;
  unpackTexts(textsOf(to), from.length, from.text);
}

}  // namespace

void clearRecord(PersonRecord& person) {
  person.surname[0] = person.otherGivenNames[0] = person.firstGivenName[0] = person.suffix[0] = '\0';
  person.sex = '\0';
  clearEvent(person.birth);
  clearEvent(person.christening);
  clearEvent(person.death);
  clearEvent(person.burial);
  person.fams = person.famc = person.firstFams = person.famsFound = person.rin = 0;
}

void clearRecord(FamilyRecord& family) {
  family.husband = family.wife = family.child = 0;
  clearEvent(family.marriage);
  family.mrin = 0;
}

void copyRecord(PersonRecord& to, const PersonRecord& from) {
  copyText(to.surname, from.surname);
  copyText(to.otherGivenNames, from.otherGivenNames);
  copyText(to.firstGivenName, from.firstGivenName);
  copyText(to.suffix, from.suffix);
  to.sex = from.sex;
  copyEvent(to.birth, from.birth);
  copyEvent(to.christening, from.christening);
  copyEvent(to.death, from.death);
  copyEvent(to.burial, from.burial);
  to.fams = from.fams;
  to.famc = from.famc;
  to.firstFams = from.firstFams;
  to.famsFound = from.famsFound;
  to.rin = from.rin;
}

void copyRecord(FamilyRecord& to, const FamilyRecord& from) {
  to.husband = from.husband;
  to.wife = from.wife;
  to.child = from.child;
  copyEvent(to.marriage, from.marriage);
  to.mrin = from.mrin;
}

void forgetDecodedRecords() {
  DecodedRecords& decoded = moduleState().decoded;
  std::memset(decoded.personKey, 0, sizeof decoded.personKey);
  std::memset(decoded.familyKey, 0, sizeof decoded.familyKey);
}

std::uint64_t decoderMessageCount() { return moduleState().messagesPrinted; }

namespace {

// An all-zero record, for numbers out of range.
const PersonRecord kNoPerson{};
const FamilyRecord kNoFamily{};

// What a decoding fills in: the whole record, or only the links that the
// ancestor walk follows (FAMC; HUSB and WIFE), which every line is still read
// for, without a message.
enum class Fill { kAll, kAncestorLinks };

// The message of a reference not found, for a decoding that fills in `fill`.
const char* missedMessage(Fill fill, const char* message) { return fill == Fill::kAll ? message : nullptr; }

// Decodes individual `rin` into `person` (cleared first); the lines after
// the level-0 line also go to `watcher` when there is one.
void decode(std::int32_t rin, PersonRecord& person, Fill fill = Fill::kAll, RecordLineVisitor* watcher = nullptr) {
  GedcomState& s = moduleState();
  clearRecord(person);
  person.sex = 'D';
  RinRecord entry;
  if (!rinEntry(rin, entry)) platform::fatal(-1, stderr, "Error searching for rin %d\n", rin);
  char line[kRecordLineLimit];
  RecordLines lines(s.gedcomFile, line, kRecordLineLimit);
  enterRecord(entry, lines);
  lines.watch(watcher);
  person.rin = rin;
  bool named = false;  // the first NAME is the preferred one; later ones are alternatives
  decodeRecord(lines, [&person, &named, fill](std::int16_t code, const char* tag, RecordLines& current) {
    if (fill == Fill::kAncestorLinks && code != kTagFamc) return Step::kNext;
    switch (code) {
      case kTagName:
        if (!named) splitNameValue(gedValueAfterTag(tag, current.end()), current.end(), person);
        named = true;
        return Step::kNext;
      case kTagSex:
        person.sex = firstOfValue(tag, current);
        return Step::kNext;
      case kTagBirt:
        return eventStep(person.birth, current);
      case kTagChr:
        return eventStep(person.christening, current);
      case kTagDeat:
        return eventStep(person.death, current);
      case kTagBuri:
        return eventStep(person.burial, current);
      case kTagFams:
        person.fams = reference(tag, current, "Unable to find family record %s\n");
        if (person.fams != 0 && person.famsFound++ == 0) person.firstFams = person.fams;
        return Step::kNext;
      case kTagFamc:
        person.famc = reference(tag, current, missedMessage(fill, "Unable to find family record %s\n"));
        return Step::kNext;
      default:
        return Step::kNext;
    }
  });
}

// Decodes family `mrin` into `family` (cleared first).
void decode(std::int32_t mrin, FamilyRecord& family, Fill fill = Fill::kAll) {
  GedcomState& s = moduleState();
  clearRecord(family);
  RinRecord entry;
  if (!mrinEntry(mrin, entry)) {
    platform::fatal(-1, stderr, "Error searching for mrin %d\n", mrin);
  }
  family.mrin = mrin;
  char line[kRecordLineLimit];
  RecordLines lines(s.gedcomFile, line, kRecordLineLimit);
  enterRecord(entry, lines);
  decodeRecord(lines, [&family, fill](std::int16_t code, const char* tag, RecordLines& current) {
    if (fill == Fill::kAncestorLinks && code != kTagHusb && code != kTagWife) return Step::kNext;
    switch (code) {
      case kTagMarr:
        return eventStep(family.marriage, current);
      case kTagHusb:
        family.husband = reference(tag, current, missedMessage(fill, "Unable to find husband %s\n"));
        return Step::kNext;
      case kTagWife:
        family.wife = reference(tag, current, missedMessage(fill, "Unable to find wife %s\n"));
        return Step::kNext;
      case kTagChil:
        family.child = reference(tag, current, "Unable to find child %s\n");
        return Step::kNext;
      default:
        return Step::kNext;
    }
  });
}

// The rin_max / max_mrin of the open index must be known before any read.
bool personInRange(std::int32_t rin) {
  GedcomState& s = moduleState();
  if (s.rinMax == 0) {
    platform::fatal(-1, stderr, "\nApplication err.  Must fill in rin_max. Aborting\n");
  }
  return rin != 0 && rin <= s.rinMax;
}

bool familyInRange(std::int32_t mrin) {
  GedcomState& s = moduleState();
  if (s.maxMrin == 0) {
    platform::fatal(-1, stderr, "\nApplication err.  Must fill in max_mrin. Aborting\n");
  }
  return mrin != 0 && mrin <= s.maxMrin;
}

// A record in range comes from its slot of the cache (`keys`, `packed`), or
// is decoded and then kept there when its decoding printed nothing (so that a
// record's messages come on every read) and its texts fit.
template <class Record, class Packed>
void fetch(std::int32_t number, Record& record, std::int32_t* keys, Packed* packed) {
  GedcomState& s = moduleState();
  std::size_t slot = cacheSlot(number);
  if (keys[slot] == number) {
    unpack(packed[slot], record);
    return;
  }
  keys[slot] = 0;
  std::uint64_t messagesBefore = s.messagesPrinted;
  decode(number, record);
  // A record read from a file cut short under the run ends it here, unkept.
  platform::checkMappedReads();
  if (s.messagesPrinted == messagesBefore && pack(record, packed[slot])) keys[slot] = number;
}

void fetchPerson(std::int32_t rin, PersonRecord& person) {
  DecodedRecords& decoded = moduleState().decoded;
  fetch(rin, person, decoded.personKey, decoded.person);
}

void fetchFamily(std::int32_t mrin, FamilyRecord& family) {
  DecodedRecords& decoded = moduleState().decoded;
  fetch(mrin, family, decoded.familyKey, decoded.family);
}

}  // namespace

const PersonRecord& decodedPerson(std::int32_t rin) {
  if (!personInRange(rin)) return kNoPerson;  // sex 0: not even the 'D' marker
  PersonRecord& person = moduleState().decoded.lastPerson;
  fetchPerson(rin, person);
  return person;
}

const FamilyRecord& decodedFamily(std::int32_t mrin) {
  if (!familyInRange(mrin)) return kNoFamily;
  FamilyRecord& family = moduleState().decoded.lastFamily;
  fetchFamily(mrin, family);
  return family;
}

void readPerson(std::int32_t rin, PersonRecord& person) {
  if (!personInRange(rin)) {
    std::memset(&person, 0, sizeof person);
    return;
  }
  fetchPerson(rin, person);
}

void readFamily(std::int32_t mrin, FamilyRecord& family) {
  if (!familyInRange(mrin)) {
    std::memset(&family, 0, sizeof family);
    return;
  }
  fetchFamily(mrin, family);
}

// Most people have one family at most, which the record names; the FAMS
// lines of the others are read again.
std::span<const std::int32_t> spouseFamilies(const PersonRecord& person) {
  GedcomState& s = moduleState();
  RinRecord entry;
  if (person.famsFound < 2 || !rinEntry(person.rin, entry)) {
    return std::span<const std::int32_t>(&person.firstFams, person.firstFams != 0 ? 1 : 0);
  }
  std::vector<std::int32_t>& families = s.spouseFamilies;
  families.clear();
  char line[kRecordLineLimit];
  RecordLines lines(s.gedcomFile, line, kRecordLineLimit);
  enterRecord(entry, lines);
  // The lines below an event are not level-1 lines: skipped as the decoder's
  // event reading skips them, ending the record where it ends.
  decodeRecord(lines, [&families](std::int16_t code, const char* tag, RecordLines& current) {
    if (code == kTagFams) {
      if (std::int32_t mrin = reference(tag, current, nullptr)) families.push_back(mrin);
    }
    return Step::kNext;
  });
  return families;
}

std::int32_t readFamcQuietly(std::int32_t rin, RecordLineVisitor& visitor) {
  if (!personInRange(rin)) return 0;
  PersonRecord person;
  decode(rin, person, Fill::kAncestorLinks, &visitor);
  return person.famc;
}

void readParentsQuietly(std::int32_t mrin, std::int32_t& husband, std::int32_t& wife) {
  husband = wife = 0;
  if (!familyInRange(mrin)) return;
  FamilyRecord family;
  decode(mrin, family, Fill::kAncestorLinks);
  husband = family.husband;
  wife = family.wife;
}

namespace {

// Blanks of the line reader.
const char* skipBlanks(const char* from, const char* end) {
  while (from < end && isBlank(*from)) ++from;
  return from;
}

const char* dropBlanks(const char* from, const char* end) {
  while (end > from && isBlank(end[-1])) --end;
  return end;
}

void splitNameValue(const char* value, const char* end, PersonRecord& person) {
  const char* surname = value;
  std::size_t surnameLength = 0;
  const char* given = value;
  const char* givenEnd = end;  // only the text before the surname holds given names...
  const char* suffix = end;
  const char* suffixEnd = end;
  if (const void* found = std::memchr(value, '/', static_cast<std::size_t>(end - value))) {
    const char* slash = static_cast<const char*>(found);
    const char* start = slash + 1;
    givenEnd = slash;
    if (const void* second = std::memchr(start, '/', static_cast<std::size_t>(end - start))) {
      const char* close = static_cast<const char*>(second);
      start = skipBlanks(start, close);
      surnameLength = static_cast<std::size_t>(close - start);
      const char* after = skipBlanks(close + 1, end);
      const char* afterEnd = dropBlanks(after, end);
      if (skipBlanks(value, slash) == slash) {  // ...unless none stand there: then the text after it
        given = after;
        givenEnd = afterEnd;
      } else {
        suffix = after;
        suffixEnd = afterEnd;
      }
    } else {
      while (start + surnameLength < end && isLetter(start[surnameLength])) ++surnameLength;
    }
    surname = start;
  }

  const char* first = given;
  std::size_t firstLength = 0;
  const char* others = given;
  std::size_t othersLength = 0;
  if (const void* found = std::memchr(given, ' ', static_cast<std::size_t>(givenEnd - given))) {
    const char* space = static_cast<const char*>(found);
    first = skipBlanks(first, space);
    firstLength = static_cast<std::size_t>(space - first);
    others = skipBlanks(space + 1, givenEnd);
    othersLength = static_cast<std::size_t>(givenEnd - others);
  } else {
    firstLength = static_cast<std::size_t>(givenEnd - given);
  }

  storeName(person.surname, surname, surnameLength);
  storeName(person.otherGivenNames, others, othersLength);
  storeName(person.firstGivenName, first, firstLength);
  storeName(person.suffix, suffix, static_cast<std::size_t>(suffixEnd - suffix));
}

}  // namespace

}  // namespace gedcom
