// Decoded records compared by what they hold: their texts up to their ends
// and their numbers (what follows a text's end means nothing).
#pragma once

#include <cstring>

#include "gedcom/records.h"

namespace testsupport {

// The compare ends at a NUL found in both or after size bytes, so a text filling its whole array
// needs no terminator: "ab\0x" equals "ab\0y".
inline bool sameText(const char* a, const char* b, std::size_t size) { return strncmp(a, b, size) == 0; }

// sizeof spans a whole field only while it is an array; for a pointer just its first few bytes
// would be compared.
inline bool sameEvent(const gedcom::EventFact& a, const gedcom::EventFact& b) {
  return sameText(a.place, b.place, sizeof a.place) && sameText(a.date, b.date, sizeof a.date);
}

// Fields are listed by hand, so one added to the record must be added here too, or records
// differing only there pass as equal.
inline bool sameRecord(const gedcom::PersonRecord& a, const gedcom::PersonRecord& b) {
  return sameText(a.surname, b.surname, sizeof a.surname) &&
         sameText(a.otherGivenNames, b.otherGivenNames, sizeof a.otherGivenNames) &&
         sameText(a.firstGivenName, b.firstGivenName, sizeof a.firstGivenName) &&
         sameText(a.suffix, b.suffix, sizeof a.suffix) && a.sex == b.sex && sameEvent(a.birth, b.birth) &&
         sameEvent(a.christening, b.christening) && sameEvent(a.death, b.death) && sameEvent(a.burial, b.burial) &&
         a.fams == b.fams && a.famc == b.famc && a.firstFams == b.firstFams && a.famsFound == b.famsFound &&
         a.rin == b.rin;
}

inline bool sameRecord(const gedcom::FamilyRecord& a, const gedcom::FamilyRecord& b) {
  return a.husband == b.husband && a.wife == b.wife && a.child == b.child && sameEvent(a.marriage, b.marriage) &&
         a.mrin == b.mrin;
}

}  // namespace testsupport
