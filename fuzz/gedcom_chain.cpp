// Arbitrary bytes as a GEDCOM file through the whole program: the index
// build, the loader, every RIN and MRIN decoded, the chart cascade from RIN 1
// and the name index page, in a scratch directory emptied after each input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <vector>

#include "chart/cascade.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "gedcom/index.h"
#include "gedcom/records.h"
#include "harness.h"
#include "platform/run_files.h"

namespace {

constexpr const char* kGedcomName = "input.ged";

// Charts are queued only below this generation, which bounds the pages one
// input can make whatever its links look like.
constexpr std::int16_t kGenerationLimit = 21;

const std::vector<std::string> kFrames = {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"};

bool hasTerminator(const char* text, std::size_t capacity) {
  for (std::size_t i = 0; i < capacity; ++i) {
    if (text[i] == '\0') return true;
  }
  return false;
}

void checkPerson(const gedcom::PersonRecord& p) {
  fuzzing::check(hasTerminator(p.surname, sizeof p.surname) &&
                     hasTerminator(p.otherGivenNames, sizeof p.otherGivenNames) &&
                     hasTerminator(p.firstGivenName, sizeof p.firstGivenName) &&
                     hasTerminator(p.suffix, sizeof p.suffix),
                 "a name field of a decoded person is not terminated");
  for (const gedcom::EventFact* e : {&p.birth, &p.christening, &p.death, &p.burial}) {
    fuzzing::check(hasTerminator(e->date, sizeof e->date) && hasTerminator(e->place, sizeof e->place),
                   "an event field of a decoded person is not terminated");
  }
  // A link may name a record of the other kind and so hold its RIN; never a negative number.
  fuzzing::check(p.fams >= 0 && p.famc >= 0, "a decoded person has a negative family link");
  // The families read again are the ones the decoder counted, the last FAMS found among them.
  std::span<const std::int32_t> families = gedcom::spouseFamilies(p);
  fuzzing::check(families.size() == static_cast<std::size_t>(p.famsFound) &&
                     (families.empty() ? p.firstFams == 0 : families.front() == p.firstFams) &&
                     (p.fams == 0 || families.back() == p.fams),
                 "the spouse families are not those of the FAMS lines");
}

void checkFamily(const gedcom::FamilyRecord& f) {
  fuzzing::check(hasTerminator(f.marriage.date, sizeof f.marriage.date) &&
                     hasTerminator(f.marriage.place, sizeof f.marriage.place),
                 "the marriage of a decoded family is not terminated");
  fuzzing::check(f.husband >= 0 && f.wife >= 0 && f.child >= 0, "a decoded family has a negative link");
}

// Index build, loader and every record, with the numbers just outside the ranges.
void decodeEverything() {
  gedcom::allocateIndexTables();
  gedcom::buildIndex(kGedcomName);
  gedcom::openIndex(kGedcomName);
  const std::int32_t people = gedcom::rin_max();
  const std::int32_t families = gedcom::max_mrin();
  fuzzing::check(people >= 0 && families >= 0, "negative record counts");
  gedcom::PersonRecord person;
  for (std::int32_t rin = 1; rin <= people; ++rin) {
    gedcom::readPerson(rin, person);
    fuzzing::check(person.rin == rin, "a decoded person does not carry its RIN");
    checkPerson(person);
  }
  gedcom::FamilyRecord family;
  for (std::int32_t mrin = 1; mrin <= families; ++mrin) {
    gedcom::readFamily(mrin, family);
    fuzzing::check(family.mrin == mrin, "a decoded family does not carry its MRIN");
    checkFamily(family);
  }
  if (people > 0) {
    gedcom::readPerson(people + 1, person);
    fuzzing::check(person.sex == 0 && person.rin == 0, "a RIN above rin_max gives a record");
  }
  if (families > 0) {
    gedcom::readFamily(families + 1, family);
    fuzzing::check(family.mrin == 0, "an MRIN above max_mrin gives a record");
  }
  gedcom::closeIndex(kGedcomName, false);
  gedcom::releaseIndexTables();
}

// What the program does with the file, from RIN 1.
void chartEverything(std::size_t inputSize) {
  chart::ChartSettings& s = chart::settingsToSet();
  s.maxGenerations = kGenerationLimit;
  // The input's size picks the spouse of the start person and the RIN
  // suffixes, so that both are drawn without changing what the input means.
  s.showRin = static_cast<std::int16_t>(inputSize & 1);
  s.spouseRin = static_cast<std::int16_t>(inputSize / 2 % 4);
  gedcom::allocateIndexTables();
  chart::makeChartsOfFile(kGedcomName, true, true);
  gedcom::releaseIndexTables();
  // A run that ended early may leave links to pages it did not come to, and
  // its temporary files; a whole one names its pages as the program does.
  if (chart::writeNameIndexPage() == 0 && platform::commitPages()) fuzzing::checkWholeRun("input");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::catchProgramExits();
  fuzzing::enterScratchDirectory("gedcom");
  fuzzing::copyExampleFrames();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::writeWholeFile(kGedcomName, data, size);
  fuzzing::resetModules();
  fuzzing::runUntilExit(decodeEverything);
  // The second stage reuses the index files when the first one finished them.
  fuzzing::resetModules();
  fuzzing::runUntilExit([size] { chartEverything(size); });
  fuzzing::resetModules();
  fuzzing::removeAllBut(kFrames);
  return 0;
}
