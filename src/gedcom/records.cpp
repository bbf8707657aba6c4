#include "gedcom/records.h"

#include <cstdio>
#include <cstring>

#include "gedcom/index.h"
#include "gedcom/index_check.h"
#include "gedcom/lines.h"
#include "gedcom/record_lines.h"
#include "gedcom/state.h"
#include "gedcom/tag_lookup.h"
#include "platform/fatal.h"

namespace gedcom {
namespace {

constexpr std::size_t kNameFieldMax = 49;

// splitNameIn from the value of the NAME line on.
void splitNameValue(const char* value, const char* end, PersonRecord& person);

// What a level-1 line did to the decoding of its record.
enum class Step { kNext, kPending, kEnd };

// Copies `length` characters cut to the field, then drops trailing spaces
// (never the first character).
void storeName(char (&field)[50], const char* text, std::size_t length) {
  if (length > kNameFieldMax) length = kNameFieldMax;
  while (length > 1 && text[length - 1] == ' ') --length;
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, length);
}

template <std::size_t N>
void storeValue(char (&field)[N], const char* value, const char* end) {
  std::memset(field, 0, N);
  auto length = static_cast<std::size_t>(end - value);
  if (length > N - 1) length = N - 1;
  std::memcpy(field, value, length);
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
      storeValue(event.date, gedValueAfterTag(cursor, lines.end()), lines.end());
    } else if (code == kTagPlac) {
      storeValue(event.place, gedValueAfterTag(cursor, lines.end()), lines.end());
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

// The RIN or MRIN named by the line's cross-reference; 0 (and `message`) when
// the index has no individual or family of that tag.
// The key of the line's cross-reference (as gedXrefIn finds it), searched
// for from `from` on, where the tag of the line begins.
TagKey xrefKey(const char* from, const char* end) {
  TagKey key = {};
  const char* at = findChar(from, end, '@');
  if (at == end) return key;
  const char* start = at + 1;
  const char* stop = end - start > kXrefMaxLength ? start + kXrefMaxLength : end;
  auto length = static_cast<std::size_t>(findChar(start, stop, '@') - start);
  for (std::size_t i = 0; i < length; ++i) key.name[i] = start[i];
  return key;
}

// GEDCOM 7 writes @VOID@ where a pointer has no target.
bool isVoidPointer(const TagKey& key) { return std::strcmp(key.name, "VOID") == 0; }

std::int32_t reference(const char* tag, RecordLines& lines, const char* message) {
  TagKey key = xrefKey(tag, lines.end());
  if (isVoidPointer(key)) return 0;
  TagHit hit;
  bool found = findTagKey(key, hit);
  std::int32_t number = found ? hit.number : 0;
  if (!found) {
    checkMissedReference(key.name);
  } else if (number != 0) {
    // A kept record gives the same answer every time: checked once.
    bool checked = hit.entry && (hit.entry->state & TagChains::kChecked);
    if (!checked) checkReferenceNumber(number, key.name);
    if (hit.entry) hit.entry->state |= TagChains::kChecked;
  }
  if (number == 0) {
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

// Spreads neighbouring numbers (a chart's people) over the cache slots.
std::size_t cacheSlot(std::int32_t number) {
  static_assert(kCacheSlots == 1024, "the slot takes the top 10 bits of the product");
  return (static_cast<std::uint32_t>(number) * 2654435761u) >> 22;
}

}  // namespace

void forgetDecodedRecords() {
  DecodedRecords& decoded = moduleState().decoded;
  std::memset(decoded.personKey, 0, sizeof decoded.personKey);
  std::memset(decoded.familyKey, 0, sizeof decoded.familyKey);
}

std::uint64_t decoderMessageCount() { return moduleState().messagesPrinted; }

void readPerson(std::int32_t rin, PersonRecord& person) {
  GedcomState& s = moduleState();
  if (s.rinMax == 0) {
    platform::fatal(-1, stderr, "\nApplication err.  Must fill in rin_max. Aborting\n");
  }
  if (rin == 0 || rin > s.rinMax) {
    std::memset(&person, 0, sizeof person);  // sex 0: not even the 'D' marker
    return;
  }
  std::size_t slot = cacheSlot(rin);
  if (s.decoded.personKey[slot] == rin) {
    person = s.decoded.person[slot];
    return;
  }
  person = {};
  person.sex = 'D';
  std::uint64_t messagesBefore = s.messagesPrinted;
  RinRecord entry;
  if (!rinEntry(rin, entry)) platform::fatal(-1, stderr, "Error searching for rin %d\n", rin);
  char line[kRecordLineLimit];
  RecordLines lines(s.gedcomFile, line, kRecordLineLimit);
  enterRecord(entry, lines);
  person.rin = rin;
  decodeRecord(lines, [&person](std::int16_t code, const char* tag, RecordLines& current) {
    switch (code) {
      case kTagName:
        splitNameValue(gedValueAfterTag(tag, current.end()), current.end(), person);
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
        return Step::kNext;
      case kTagFamc:
        person.famc = reference(tag, current, "Unable to find family record %s\n");
        return Step::kNext;
      default:
        return Step::kNext;
    }
  });
  if (s.messagesPrinted == messagesBefore) {
    s.decoded.personKey[slot] = rin;
    s.decoded.person[slot] = person;
  }
}

void readFamily(std::int32_t mrin, FamilyRecord& family) {
  GedcomState& s = moduleState();
  if (s.maxMrin == 0) {
    platform::fatal(-1, stderr, "\nApplication err.  Must fill in max_mrin. Aborting\n");
  }
  std::size_t slot = cacheSlot(mrin);
  if (mrin != 0 && mrin <= s.maxMrin && s.decoded.familyKey[slot] == mrin) {
    family = s.decoded.family[slot];
    return;
  }
  std::memset(&family, 0, sizeof family);
  if (mrin == 0 || mrin > s.maxMrin) return;
  std::uint64_t messagesBefore = s.messagesPrinted;
  RinRecord entry;
  if (!mrinEntry(mrin, entry)) {
    platform::fatal(-1, stderr, "Error searching for mrin %d\n", mrin);
  }
  family.mrin = mrin;
  char line[kRecordLineLimit];
  RecordLines lines(s.gedcomFile, line, kRecordLineLimit);
  enterRecord(entry, lines);
  decodeRecord(lines, [&family](std::int16_t code, const char* tag, RecordLines& current) {
    switch (code) {
      case kTagMarr:
        return eventStep(family.marriage, current);
      case kTagHusb:
        family.husband = reference(tag, current, "Unable to find husband %s\n");
        return Step::kNext;
      case kTagWife:
        family.wife = reference(tag, current, "Unable to find wife %s\n");
        return Step::kNext;
      case kTagChil:
        family.child = reference(tag, current, "Unable to find child %s\n");
        return Step::kNext;
      default:
        return Step::kNext;
    }
  });
  if (s.messagesPrinted == messagesBefore) {
    s.decoded.familyKey[slot] = mrin;
    s.decoded.family[slot] = family;
  }
}

void splitNameIn(const char* line, const char* end, PersonRecord& person) {
  splitNameValue(gedValueIn(line, end), end, person);
}

namespace {

void splitNameValue(const char* value, const char* end, PersonRecord& person) {
  const char* surname = value;
  std::size_t surnameLength = 0;
  const char* givenEnd = end;  // only the text before the surname holds given names
  if (const void* found = std::memchr(value, '/', static_cast<std::size_t>(end - value))) {
    const char* slash = static_cast<const char*>(found);
    const char* start = slash + 1;
    if (const void* second = std::memchr(start, '/', static_cast<std::size_t>(end - start))) {
      while (start < second && isBlank(*start)) ++start;
      surnameLength = static_cast<std::size_t>(static_cast<const char*>(second) - start);
    } else {
      while (start + surnameLength < end && isLetter(start[surnameLength])) ++surnameLength;
    }
    surname = start;
    givenEnd = slash;
  }

  const char* first = value;
  std::size_t firstLength = 0;
  const char* others = value;
  std::size_t othersLength = 0;
  if (const void* found = std::memchr(value, ' ', static_cast<std::size_t>(givenEnd - value))) {
    const char* space = static_cast<const char*>(found);
    while (first < space && isBlank(*first)) ++first;
    firstLength = static_cast<std::size_t>(space - first);
    others = space + 1;
    while (others < givenEnd && isBlank(*others)) ++others;
    othersLength = static_cast<std::size_t>(givenEnd - others);
  } else {
    firstLength = static_cast<std::size_t>(givenEnd - value);
  }

  storeName(person.surname, surname, surnameLength);
  storeName(person.otherGivenNames, others, othersLength);
  storeName(person.firstGivenName, first, firstLength);
}

}  // namespace

void splitName(char* line, PersonRecord& person) {
  splitNameIn(line, line + std::strlen(line), person);
  if (char* slash = std::strchr(gedValue(line), '/')) *slash = '\0';
}

bool readEvent(EventFact& event, std::int16_t level, PagedFile& file, char* line, int limit) {
  RecordLines lines(file, line, limit);
  bool more = readEventLines(event, level, lines);
  lines.text();  // the line after the event, for the caller
  return more;
}

}  // namespace gedcom
