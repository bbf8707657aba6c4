// Who is presumed living, for -P: such people are drawn as "Living", without
// dates, places or marriage, and have no line in the name index.
//
// A person is presumed dead when their record has a level-1 DEAT, BURI or
// CREM line; or a level-2 DATE under a level-1 BIRT, CHR, BAPM, DEAT, BURI
// or CREM line has a year at or before the limit (the current year minus
// the -P years); or someone who descends from them along FAMC and HUSB/WIFE
// and is the start person or one of the start person's ancestors has such
// a date. Anyone else is presumed living, and so is anyone whose record has
// a level-1 RESN line naming CONFIDENTIAL or PRIVACY.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gedcom/records.h"

namespace chart {

/// The whole name text of a person presumed living, wherever a name is drawn.
inline constexpr std::string_view kLivingName = "Living";

/// The year of a date text: the largest number among its runs of ASCII
/// digits, not counting a run right after '/' (1731/32 is 1731); none
/// without digits. Numbers beyond every year stay beyond them.
std::optional<std::int64_t> yearOfDate(std::string_view date);

/// The year that a SOURCE_DATE_EPOCH text gives: its UTC year when it is one
/// or more ASCII digits below 253402300800 (no sign, no blanks); none otherwise.
std::optional<std::int64_t> yearOfSourceDateEpoch(const char* text);

/// The UTC year of a time in seconds since 1970.
std::int64_t utcYearOf(std::int64_t seconds);

/// What a record says of its person's life, from its lines as the decoder
/// reads them.
struct LifeFacts {
  bool deathRecorded = false;  // a level-1 DEAT, BURI or CREM line
  bool withheld = false;       // a level-1 RESN naming CONFIDENTIAL or PRIVACY
  std::optional<std::int64_t> earliestYear;  // of the DATEs that count
};

/// Takes the facts from the lines of one record, handed to it line after line.
class LifeFactsReader final : public gedcom::RecordLineVisitor {
 public:
  void line(const char* begin, const char* end) override;
  const LifeFacts& facts() const { return facts_; }

 private:
  LifeFacts facts_;
  bool ended_ = false;
  bool inDatedEvent_ = false;  // below a level-1 line whose DATEs count
};

/// Whether -P is on.
bool privacyOn();

/// With -P, judges the start person `startRin` of the open GEDCOM file and
/// every ancestor of theirs (the limit is taken at the run's first call);
/// without -P it does nothing. Reads records without any message.
void judgePedigree(std::int32_t startRin);

/// Whether the person of `rin` is drawn as "Living": -P is on and the person
/// is presumed living. RIN 0 is nobody and never living.
bool drawnAsLiving(std::int32_t rin);
/// The same with the person's own record alone as evidence (the -s spouse
/// of the start chart).
bool drawnAsLivingByOwnRecord(std::int32_t rin);

}  // namespace chart
