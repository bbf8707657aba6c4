// Individuals and families decoded from the GEDCOM file into fixed records.
// The decoders need the index of the GEDCOM file opened (index.h, openIndex);
// their messages go to standard error.
#pragma once

#include <cstdint>

#include "gedcom/paged_file.h"

namespace gedcom {

struct EventFact {
  char place[50];  // PLAC value, at most 49 characters
  char date[20];   // DATE value, at most 19 characters
};

struct PersonRecord {
  char surname[50];
  char otherGivenNames[50];
  char firstGivenName[50];
  char sex;  // first character of the SEX value; 'D' when there is no SEX line
  EventFact birth;
  EventFact christening;
  EventFact death;
  EventFact burial;
  std::int32_t fams;  // MRIN of the last FAMS line, 0 when none or not found
  std::int32_t famc;  // MRIN of the last FAMC line, 0 when none or not found
  std::int32_t rin;   // the RIN asked for
};

struct FamilyRecord {
  std::int32_t husband;
  std::int32_t wife;
  std::int32_t child;
  EventFact marriage;
  std::int32_t mrin;
};

/// Fills `person` with the individual of RIN `rin` of the open index.
void readPerson(std::int32_t rin, PersonRecord& person);
/// Fills `family` with the family of MRIN `mrin` of the open index.
void readFamily(std::int32_t mrin, FamilyRecord& family);

/// How many messages the record decoders have printed so far. Decoding is
/// the same every time, so reads that printed nothing would print nothing
/// when repeated.
std::uint64_t decoderMessageCount();

/// Decodes the value of the NAME line `line` (cut in place) into the three
/// name fields of `person`.
void splitName(char* line, PersonRecord& person);
/// The same for the line from `line` up to `end` (never read), left as it is.
void splitNameIn(const char* line, const char* end, PersonRecord& person);

/// Reads the lines below an event line of `level` into `event`; true with the
/// first line after the event left in `line`, false at end of file or trailer.
bool readEvent(EventFact& event, std::int16_t level, PagedFile& file, char* line, int limit);

}  // namespace gedcom
