#include "chart/privacy.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

#include "chart/chart_state.h"
#include "chart/settings.h"
#include "gedcom/index.h"
#include "gedcom/lines.h"

namespace chart {

namespace {

// Far beyond any year and any limit, yet far from overflowing.
constexpr std::int64_t kBeyondEveryYear = std::int64_t{1} << 40;
// 10000-01-01 00:00:00 UTC.
constexpr std::int64_t kFirstSecondAfterYear9999 = 253402300800;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` holds `word` (upper case), ASCII letter case set aside.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() && upperAscii(text[at + i]) == word[i]) ++i;
    if (i == word.size()) return true;
  }
  return false;
}

// The tag at `tag`: its letters and digits, as the line reader takes a tag.
std::string_view tagAt(const char* tag, const char* end) {
  const char* tagEnd = tag;
  while (tagEnd < end && gedcom::isLetterOrDigit(*tagEnd)) ++tagEnd;
  return std::string_view(tag, static_cast<std::size_t>(tagEnd - tag));
}

std::string_view valueOf(const char* tag, const char* end) {
  const char* value = gedcom::gedValueAfterTag(tag, end);
  return std::string_view(value, static_cast<std::size_t>(end - value));
}

// Flags of LivingJudgement::status.
enum : std::uint8_t {
  kJudged = 1,
  kDeadByOwnRecord = 2,     // a death line, or a date at or before the limit
  kDatedLongAgo = 4,        // a date at or before the limit
  kWithheld = 8,            // RESN CONFIDENTIAL or PRIVACY
  kDescendantDated = 16,    // a descendant on the pedigree has a date long ago
};

std::int64_t livingLimit() {
  LivingJudgement& judgement = chartState().living;
  if (!judgement.limitTaken) {
    std::optional<std::int64_t> year = yearOfSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    std::int64_t current = year ? *year : utcYearOf(static_cast<std::int64_t>(std::time(nullptr)));
    judgement.limit = current - settings().privateYears;
    judgement.limitTaken = true;
  }
  return judgement.limit;
}

// The flags of a person's own record, read quietly; the record's FAMC family into `famc`.
std::uint8_t ownFlags(std::int32_t rin, std::int32_t& famc) {
  LifeFactsReader reader;
  famc = gedcom::readFamcQuietly(rin, reader);
  const LifeFacts& facts = reader.facts();
  std::uint8_t flags = kJudged;
  if (facts.withheld) flags |= kWithheld;
  if (facts.earliestYear && *facts.earliestYear <= livingLimit()) flags |= kDatedLongAgo | kDeadByOwnRecord;
  if (facts.deathRecorded) flags |= kDeadByOwnRecord;
  return flags;
}

bool livingBy(std::uint8_t flags) {
  return (flags & kWithheld) || !(flags & (kDeadByOwnRecord | kDescendantDated));
}

// Whether the person's dates make their ancestors dead, given whether a
// descendant's do.
bool passesOn(std::uint8_t flags) { return flags & (kDatedLongAgo | kDescendantDated); }

// A person still to look at, and whether someone on the way from the start
// person has a date long ago: the RIN (positive) shifted left, that flag in
// the lowest bit, so that the widest generation of a big tree takes 4 bytes a head.
struct Visit {
  std::uint32_t packed;

  static Visit of(std::int32_t rin, bool descendantDated) {
    return Visit{static_cast<std::uint32_t>(rin) << 1 | (descendantDated ? 1u : 0u)};
  }
  std::int32_t rin() const { return static_cast<std::int32_t>(packed >> 1); }
  bool descendantDated() const { return packed & 1u; }
};

void visitParents(std::int32_t famc, bool descendantDated, std::deque<Visit>& pending) {
  if (famc == 0) return;
  std::int32_t husband = 0;
  std::int32_t wife = 0;
  gedcom::readParentsQuietly(famc, husband, wife);
  for (std::int32_t parent : {husband, wife}) {
    if (parent > 0) pending.push_back(Visit::of(parent, descendantDated));
  }
}

}  // namespace

std::optional<std::int64_t> yearOfDate(std::string_view date) {
  std::optional<std::int64_t> year;
  std::size_t at = 0;
  while (at < date.size()) {
    if (!gedcom::isDigit(date[at])) {
      ++at;
      continue;
    }
    bool dualYearTail = at > 0 && date[at - 1] == '/';
    std::int64_t number = 0;
    for (; at < date.size() && gedcom::isDigit(date[at]); ++at) {
      number = std::min(number * 10 + (date[at] - '0'), kBeyondEveryYear);
    }
    if (!dualYearTail && (!year || number > *year)) year = number;
  }
  return year;
}

std::optional<std::int64_t> yearOfSourceDateEpoch(const char* text) {
  if (!text || !*text) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char* p = text; *p; ++p) {
    if (!gedcom::isDigit(*p)) return std::nullopt;
    seconds = seconds * 10 + (*p - '0');
    if (seconds >= kFirstSecondAfterYear9999) return std::nullopt;
  }
  return utcYearOf(seconds);
}

std::int64_t utcYearOf(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!gmtime_r(&time, &parts)) return 1970;
  return std::int64_t{parts.tm_year} + 1900;
}

void LifeFactsReader::line(const char* begin, const char* end) {
  if (ended_) return;
  const char* tag = begin;
  std::int16_t level = gedcom::gedLevelWithin(tag, end);
  if (level <= 0) {
    ended_ = true;
    return;
  }
  if (level == 1) {
    std::int16_t code = gedcom::gedTagCode(tag);
    std::string_view name = tagAt(tag, end);
    bool death = code == gedcom::kTagDeat || code == gedcom::kTagBuri || name == "CREM";
    if (death) facts_.deathRecorded = true;
    inDatedEvent_ = death || code == gedcom::kTagBirt || code == gedcom::kTagChr || name == "BAPM";
    if (name == "RESN") {
      std::string_view value = valueOf(tag, end);
      if (containsIgnoringCase(value, "CONFIDENTIAL") || containsIgnoringCase(value, "PRIVACY")) {
        facts_.withheld = true;
      }
    }
    return;
  }
  if (level == 2 && inDatedEvent_ && gedcom::gedTagCode(tag) == gedcom::kTagDate) {
    std::optional<std::int64_t> year = yearOfDate(valueOf(tag, end));
    if (year && (!facts_.earliestYear || *year < *facts_.earliestYear)) facts_.earliestYear = year;
  }
}

bool privacyOn() { return settings().privateYears > 0; }

void judgePedigree(std::int32_t startRin) {
  std::vector<std::uint8_t>& status = chartState().living.status;
  status.clear();
  if (!privacyOn()) return;
  // A family's HUSB or WIFE may name a record counted as a family, by its MRIN.
  status.assign(static_cast<std::size_t>(std::max(gedcom::rin_max(), gedcom::max_mrin())) + 1, 0);
  // Every ancestor is reached along every way from the start person; a
  // person is looked at again only when a later way brings the first date
  // long ago, so nobody's parents are read more than twice. Generation by
  // generation: in trees that list people by generation the file is read in order.
  std::deque<Visit> pending;
  if (startRin > 0) pending.push_back(Visit::of(startRin, false));
  while (!pending.empty()) {
    Visit visit = pending.front();
    pending.pop_front();
    std::int32_t rin = visit.rin();
    if (static_cast<std::size_t>(rin) >= status.size()) continue;
    std::uint8_t& flags = status[static_cast<std::size_t>(rin)];
    std::int32_t famc = 0;
    if (!(flags & kJudged)) {
      flags = ownFlags(rin, famc);
      if (visit.descendantDated()) flags |= kDescendantDated;
      visitParents(famc, passesOn(flags), pending);
    } else if (visit.descendantDated() && !(flags & kDescendantDated)) {
      bool passedOn = passesOn(flags);
      flags |= kDescendantDated;
      if (!passedOn) {
        ownFlags(rin, famc);  // for the family again; the flags are known
        visitParents(famc, true, pending);
      }
    }
  }
}

bool drawnAsLiving(std::int32_t rin) {
  if (!privacyOn() || rin == 0) return false;
  const std::vector<std::uint8_t>& status = chartState().living.status;
  if (rin > 0 && static_cast<std::size_t>(rin) < status.size() && (status[static_cast<std::size_t>(rin)] & kJudged)) {
    return livingBy(status[static_cast<std::size_t>(rin)]);
  }
  return drawnAsLivingByOwnRecord(rin);
}

bool drawnAsLivingByOwnRecord(std::int32_t rin) {
  if (!privacyOn() || rin <= 0) return false;
  std::int32_t famc = 0;
  return livingBy(ownFlags(rin, famc));
}

}  // namespace chart
