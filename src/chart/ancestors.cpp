/*
 * Finds the ancestor at a numbered chart position by climbing from a root person through husband
 * and wife links; the parents of position p are 2p and 2p + 1. A lookup walks the whole path or,
 * once rememberAncestors has named the same root, builds on the child's result kept in the memo in
 * chartState(). Both ways must stop at the same people, since callers are not told which one
 * answered. After forgetAncestors, lookups walk again.
 */
#include "chart/ancestors.h"

#include <algorithm>
#include <iterator>

#include "chart/bookkeeping.h"
#include "chart/chart_state.h"
#include "gedcom/index.h"

namespace chart {

namespace {

// Failed lookups end here, so callers get rin 0 and a cleared record, not the remains of an
// earlier person. The sex is set after the clearing, which would otherwise wipe it.
std::int16_t notFound(std::int32_t& rin, gedcom::PersonRecord& person) {
  rin = 0;
  gedcom::clearRecord(person);
  person.sex = 'D';
  return 0;
}

std::int32_t highestBitOf(std::int32_t position) {
  // Doubling stops at 2^30, as once more would overflow. Position 6 takes the mask to 8, then back
  // to 4; a position of 0 or less gives 0, and the walk stays at the root.
  std::int32_t mask = 1;
  while (mask <= position && mask <= INT32_MAX / 2) mask *= 2;
  if (mask > position) mask /= 2;
  return mask;
}

// The walk from person 1 to `position`.
std::int16_t walkToAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                            gedcom::PersonRecord& person) {
  std::int32_t mask = highestBitOf(position);
  if (rootRin > gedcom::rin_max()) return notFound(rin, person);
  std::int32_t current = rootRin;
  // The people on the way are looked at in the decoder's records; only the
  // one found is copied.
  const gedcom::PersonRecord* at = &gedcom::decodedPerson(current);
  // Each bit below the highest picks a parent, 0 the husband and 1 the wife. Position 5 is binary
  // 101: mask 2 finds 0, mask 1 finds 1, which leads to the father's mother.
  for (int steps = 0; mask > 1; ++steps) {
    mask /= 2;
    // The root's own placement is not asked for, so its parents are found even when it is already
    // placed.
    if (steps > 0) {
      // Ancestors behind someone on a finished chart are shown on that chart.
      ChartPlacement placement;
      readPlacement(placement, current);
      if (placement.placed == 1) return notFound(rin, person);
    }
    if (at->famc == 0) return notFound(rin, person);
    const gedcom::FamilyRecord& family = gedcom::decodedFamily(at->famc);
    std::int32_t next = (position & mask) ? family.wife : family.husband;
    if (next == 0) return notFound(rin, person);
    current = next;
    at = &gedcom::decodedPerson(current);
  }
  gedcom::copyRecord(person, *at);
  rin = current;
  return 1;
}

// The last step of the walk to `position`, from the result for its child
// (position / 2, record `child`): the same reads the walk makes after
// reaching the child.
std::int16_t stepToParent(std::int32_t position, std::int16_t childFound, std::int32_t childRin,
                          const gedcom::PersonRecord& child, std::int32_t& rin, gedcom::PersonRecord& person) {
  if (!childFound) return notFound(rin, person);
  // Matches steps > 0 in the walk: for positions 2 and 3 the child is the root.
  if (position / 2 > 1) {
    // Ancestors behind someone on a finished chart are shown on that chart.
    ChartPlacement placement;
    readPlacement(placement, childRin);
    if (placement.placed == 1) return notFound(rin, person);
  }
  if (child.famc == 0) return notFound(rin, person);
  gedcom::FamilyRecord family;
  gedcom::readFamily(child.famc, family);
  std::int32_t next = (position & 1) ? family.wife : family.husband;
  if (next == 0) return notFound(rin, person);
  rin = next;
  gedcom::readPerson(next, person);
  return 1;
}

// Leaves the result for `position` in the memo's entry, decoded there in
// place; the entry is known (used again) only when its reads printed nothing.
std::int16_t rememberedAncestor(AncestorMemo& memo, std::int32_t position) {
  if (memo.known[position]) return memo.found[position];
  // Taken before the child's lookup, so a message printed anywhere along the path leaves this
  // entry unknown too, and the next lookup repeats the reads with their messages.
  std::uint64_t messages = gedcom::decoderMessageCount();
  std::int32_t rin = 0;
  std::int16_t found;
  if (position == 1) {
    found = walkToAncestor(memo.rootRin, position, rin, memo.person[position]);
  } else {
    std::int32_t child = position / 2;
    std::int16_t childFound = rememberedAncestor(memo, child);
    found = stepToParent(position, childFound, memo.rin[child], memo.person[child], rin, memo.person[position]);
  }
  memo.found[position] = found;
  memo.rin[position] = rin;
  memo.known[position] = gedcom::decoderMessageCount() == messages;
  return found;
}

// Guards the memo's arrays, which are indexed by position; another root or a position beyond them
// falls back to the walk.
bool remembered(const AncestorMemo& memo, std::int32_t rootRin, std::int32_t position) {
  return memo.active && memo.rootRin == rootRin && position >= 1 && position < AncestorMemo::kPositions;
}

}  // namespace

void rememberAncestors(std::int32_t rootRin) {
  AncestorMemo& memo = chartState().ancestors;
  memo.active = true;
  memo.rootRin = rootRin;
  // Clearing these flags is enough, because an entry not known is refilled before it is used.
  // Placements written after an entry became known do not change it until this runs again.
  std::fill(std::begin(memo.known), std::end(memo.known), false);
}

void forgetAncestors() { chartState().ancestors.active = false; }

// The pointer leads into the memo, not to a copy: the next lookup that has to walk overwrites the
// spare record.
std::int16_t findRememberedAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                                    const gedcom::PersonRecord*& person) {
  AncestorMemo& memo = chartState().ancestors;
  if (!remembered(memo, rootRin, position)) {
    person = &memo.spare;
    return walkToAncestor(rootRin, position, rin, memo.spare);
  }
  std::int16_t found = rememberedAncestor(memo, position);
  rin = memo.rin[position];
  person = &memo.person[position];
  return found;
}

std::int16_t hasAncestor(std::int32_t rootRin, std::int32_t position) {
  AncestorMemo& memo = chartState().ancestors;
  if (remembered(memo, rootRin, position)) return rememberedAncestor(memo, position);
  std::int32_t rin;
  gedcom::PersonRecord person;
  return walkToAncestor(rootRin, position, rin, person);
}

std::int32_t chooseRememberedSpouse(std::int32_t rootRin, std::int32_t spouseRin, std::int32_t position,
                                    const gedcom::PersonRecord& person, const gedcom::PersonRecord*& spouse) {
  if (position == 1) {
    AncestorMemo& memo = chartState().ancestors;
    gedcom::readPerson(spouseRin, memo.spouseOfFirst);
    spouse = &memo.spouseOfFirst;
    return spouseRin;
  }
  std::int32_t rin = 0;
  // Couples hold neighbouring positions: a man at 4 leads to 5, a woman at 5 to 4.
  findRememberedAncestor(rootRin, person.sex == 'M' ? position + 1 : position - 1, rin, spouse);
  return rin;
}

namespace plain {

// Copies the record out, so the caller's person outlasts later lookups.
std::int16_t findAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                          gedcom::PersonRecord& person) {
  AncestorMemo& memo = chartState().ancestors;
  if (!remembered(memo, rootRin, position)) return walkToAncestor(rootRin, position, rin, person);
  std::int16_t found = rememberedAncestor(memo, position);
  rin = memo.rin[position];
  gedcom::copyRecord(person, memo.person[position]);
  return found;
}

std::int32_t chooseSpouse(std::int32_t rootRin, std::int32_t spouseRin, std::int32_t position,
                          const gedcom::PersonRecord& person, gedcom::PersonRecord& spouse) {
  if (position == 1) {
    gedcom::readPerson(spouseRin, spouse);
    return spouseRin;
  }
  std::int32_t rin = 0;
  findAncestor(rootRin, person.sex == 'M' ? position + 1 : position - 1, rin, spouse);
  return rin;
}

}  // namespace plain

}  // namespace chart
