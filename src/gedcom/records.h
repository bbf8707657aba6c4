// Individuals and families decoded from the GEDCOM file into fixed records.
// The decoders need the index of the GEDCOM file opened (index.h, openIndex);
// their messages go to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gedcom/charset.h"
#include "gedcom/lines.h"

namespace gedcom {

/// Columns kept of a name part or place, and of a date (the chart's date cell).
constexpr std::size_t kNameColumns = 49;
constexpr std::size_t kPlaceColumns = 49;
constexpr std::size_t kDateColumns = 36;
/// Room of a decoded text: a whole record line converted to UTF-8 (up to
/// three bytes for one byte) and its NUL; marks take no column, so a cut to
/// columns may keep all of it.
constexpr std::size_t kTextFieldSize = kConvertedBytesPerByte * (kRecordLineLimit - 1) + 1;

/// A text field ends at its NUL; the bytes after it mean nothing (a record
/// cleared because its number is out of range is all zero bytes).
struct EventFact {
  char place[kTextFieldSize];  // PLAC value, at most 49 columns
  char date[kTextFieldSize];   // DATE value with its calendars named, at most 36 columns
};

/// The name parts come from the first NAME line.
struct PersonRecord {
  char surname[kTextFieldSize];
  char otherGivenNames[kTextFieldSize];
  char firstGivenName[kTextFieldSize];
  char suffix[kTextFieldSize];  // what follows the surname, unless it holds the given names
  char sex;  // first character of the SEX value; 'D' when there is no SEX line
  EventFact birth;
  EventFact christening;
  EventFact death;
  EventFact burial;
  std::int32_t fams;       // MRIN of the last FAMS line, 0 when none or not found
  std::int32_t famc;       // MRIN of the last FAMC line, 0 when none or not found
  std::int32_t firstFams;  // MRIN of the first FAMS line that names a family, 0 when none does
  std::int32_t famsFound;  // how many FAMS lines name a family
  std::int32_t rin;        // the RIN asked for
};

struct FamilyRecord {
  std::int32_t husband;
  std::int32_t wife;
  std::int32_t child;
  EventFact marriage;
  std::int32_t mrin;
};

/// Empties every text and number of the record (sex 0); the bytes after the
/// texts' ends stay as they were.
void clearRecord(PersonRecord& person);
void clearRecord(FamilyRecord& family);

/// Copies every text and number of `from` (the bytes after the texts' ends
/// are not copied).
void copyRecord(PersonRecord& to, const PersonRecord& from);
void copyRecord(FamilyRecord& to, const FamilyRecord& from);

/// The record readPerson gives for `rin`, held by the decoder: valid until
/// the next read of an individual (or the index is closed).
const PersonRecord& decodedPerson(std::int32_t rin);
/// The record readFamily gives for `mrin`, valid until the next read of a family.
const FamilyRecord& decodedFamily(std::int32_t mrin);

/// Fills `person` with the individual of RIN `rin` of the open index.
void readPerson(std::int32_t rin, PersonRecord& person);
/// Fills `family` with the family of MRIN `mrin` of the open index.
void readFamily(std::int32_t mrin, FamilyRecord& family);

/// The MRINs of the families that the FAMS lines of `person` name, in record
/// order, as readPerson found them; without messages. Valid while `person`
/// is, until the next call.
std::span<const std::int32_t> spouseFamilies(const PersonRecord& person);

/// How many messages the record decoders have printed so far. Decoding is
/// the same every time, so reads that printed nothing would print nothing
/// when repeated.
std::uint64_t decoderMessageCount();

}  // namespace gedcom
