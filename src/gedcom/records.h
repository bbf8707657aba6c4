// Individuals and families decoded from the GEDCOM file into fixed records.
#pragma once

#include <cstdint>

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

}  // namespace gedcom
