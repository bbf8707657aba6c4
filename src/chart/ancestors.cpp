#include "chart/ancestors.h"

#include "chart/bookkeeping.h"
#include "gedcom/index.h"

namespace chart {

gedcom::PersonRecord emptyPerson() {
  gedcom::PersonRecord person{};
  person.sex = 'D';
  return person;
}

namespace {

std::int16_t notFound(std::int32_t& rin, gedcom::PersonRecord& person) {
  rin = 0;
  person = emptyPerson();
  return 0;
}

std::int32_t highestBitOf(std::int32_t position) {
  std::int32_t mask = 1;
  while (mask <= position && mask <= INT32_MAX / 2) mask *= 2;
  if (mask > position) mask /= 2;
  return mask;
}

}  // namespace

std::int16_t findAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                          gedcom::PersonRecord& person) {
  std::int32_t mask = highestBitOf(position);
  if (rootRin > gedcom::rin_max()) return notFound(rin, person);
  std::int32_t current = rootRin;
  gedcom::readPerson(current, person);
  for (int steps = 0; mask > 1; ++steps) {
    mask /= 2;
    if (steps > 0) {
      // Ancestors behind someone on a finished chart are shown on that chart.
      ChartPlacement placement;
      readPlacement(placement, current);
      if (placement.placed == 1) return notFound(rin, person);
    }
    if (person.famc == 0) return notFound(rin, person);
    gedcom::FamilyRecord family;
    gedcom::readFamily(person.famc, family);
    std::int32_t next = (position & mask) ? family.wife : family.husband;
    if (next == 0) return notFound(rin, person);
    current = next;
    gedcom::readPerson(current, person);
  }
  rin = current;
  return 1;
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

}  // namespace chart
