#include "gedcom/records.h"

#include <cstdio>
#include <cstring>

#include "gedcom/index.h"
#include "gedcom/index_check.h"
#include "gedcom/lines.h"
#include "gedcom/state.h"
#include "gedcom/tag_lookup.h"
#include "platform/fatal.h"

namespace gedcom {
namespace {

constexpr std::size_t kNameFieldMax = 49;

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
void storeValue(char (&field)[N], const char* value) {
  std::memset(field, 0, N);
  std::size_t length = std::strlen(value);
  if (length > N - 1) length = N - 1;
  std::memcpy(field, value, length);
}

Step eventStep(EventFact& event, char* line) {
  GedcomState& s = moduleState();
  return readEvent(event, 1, s.gedcomFile, line, kRecordLineLimit) ? Step::kPending : Step::kEnd;
}

// The RIN or MRIN named by the line's cross-reference; 0 (and `message`) when
// the index has no individual or family of that tag.
std::int32_t reference(const char* line, const char* message) {
  char xref[kXrefMaxLength + 1];
  gedXref(line, xref);
  TagKey key = tagKeyOf(xref);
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
    std::fprintf(stderr, message, line);
    ++moduleState().messagesPrinted;
  }
  return number;
}

// Reads the lines of the record after its level-0 line, handing every
// level-1 line with its tag code to `act`.
template <class Act>
void decodeRecord(char* line, Act act) {
  GedcomState& s = moduleState();
  bool pending = false;
  for (;;) {
    if (!pending && !gedReadLine(s.gedcomFile, line, kRecordLineLimit)) return;
    pending = false;
    const char* cursor = line;
    std::int16_t level = gedLevel(cursor, true);
    if (level <= 0) return;
    if (level != 1) continue;
    Step step = act(gedTagCode(cursor), line);
    if (step == Step::kEnd) return;
    pending = step == Step::kPending;
  }
}

// Positions the GEDCOM file at a record and reads past its level-0 line,
// which must be the header of the record that the rin or mrin entry names.
void enterRecord(std::int32_t position, char* line) {
  GedcomState& s = moduleState();
  bool read = s.gedcomFile.seek(position) && gedReadLine(s.gedcomFile, line, kRecordLineLimit);
  checkRecordHeader(read, line, s.rinRecord.name);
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
  std::memset(&person, 0, sizeof person);
  person.sex = 'D';
  std::uint64_t messagesBefore = s.messagesPrinted;
  std::int32_t position = 0;
  if (!rinToPosition(rin, position)) platform::fatal(-1, stderr, "Error searching for rin %d\n", rin);
  char line[kRecordLineLimit];
  enterRecord(position, line);
  person.rin = rin;
  decodeRecord(line, [&person](std::int16_t code, char* current) {
    switch (code) {
      case kTagName:
        splitName(current, person);
        return Step::kNext;
      case kTagSex:
        person.sex = *gedValue(current);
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
        person.fams = reference(current, "Unable to find family record %s\n");
        return Step::kNext;
      case kTagFamc:
        person.famc = reference(current, "Unable to find family record %s\n");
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
  std::int32_t position = 0;
  if (!mrinToPosition(mrin, position)) {
    platform::fatal(-1, stderr, "Error searching for mrin %d\n", mrin);
  }
  family.mrin = mrin;
  char line[kRecordLineLimit];
  enterRecord(position, line);
  decodeRecord(line, [&family](std::int16_t code, char* current) {
    switch (code) {
      case kTagMarr:
        return eventStep(family.marriage, current);
      case kTagHusb:
        family.husband = reference(current, "Unable to find husband %s\n");
        return Step::kNext;
      case kTagWife:
        family.wife = reference(current, "Unable to find wife %s\n");
        return Step::kNext;
      case kTagChil:
        family.child = reference(current, "Unable to find child %s\n");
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

void splitName(char* line, PersonRecord& person) {
  char* value = gedValue(line);
  const char* surname = value;
  std::size_t surnameLength = 0;
  if (char* slash = std::strchr(value, '/')) {
    const char* start = slash + 1;
    if (const char* second = std::strchr(start, '/')) {
      while (start < second && isBlank(*start)) ++start;
      surnameLength = static_cast<std::size_t>(second - start);
    } else {
      while (isLetter(start[surnameLength])) ++surnameLength;
    }
    surname = start;
    *slash = '\0';  // only the text before the surname holds given names
  }

  const char* first = value;
  std::size_t firstLength = 0;
  const char* others = value;
  std::size_t othersLength = 0;
  if (char* space = std::strchr(value, ' ')) {
    while (first < space && isBlank(*first)) ++first;
    firstLength = static_cast<std::size_t>(space - first);
    others = space + 1;
    while (isBlank(*others)) ++others;
    othersLength = std::strlen(others);
  } else {
    firstLength = std::strlen(value);
  }

  storeName(person.surname, surname, surnameLength);
  storeName(person.otherGivenNames, others, othersLength);
  storeName(person.firstGivenName, first, firstLength);
}

bool readEvent(EventFact& event, std::int16_t level, PagedFile& file, char* line, int limit) {
  for (;;) {
    if (!gedReadLine(file, line, limit)) return false;
    const char* cursor = line;
    std::int16_t lineLevel = gedLevel(cursor, true);
    if (lineLevel <= 0 || lineLevel <= level) return true;
    if (lineLevel != level + 1) continue;
    std::int16_t code = gedTagCode(cursor);
    if (code == kTagDate) {
      storeValue(event.date, gedValue(line));
    } else if (code == kTagPlac) {
      storeValue(event.place, gedValue(line));
    }
  }
}

}  // namespace gedcom
