/*
 * Prints the individuals of a file, one line each, by walking the record numbers from 1 to the
 * highest. The reads for each person take only a RIN and rely on the index opened beforehand, so
 * they must stay between openIndex and closeIndex.
 */
#include "chart/individual_list.h"

#include "chart/fitting.h"
#include "chart/person_block.h"
#include "chart/settings.h"
#include "gedcom/index.h"
#include "gedcom/index_format.h"
#include "gedcom/records.h"

namespace chart {
namespace {

void listIndividual(std::int32_t rin, std::FILE* out) {
  gedcom::PersonRecord person;
  gedcom::readPerson(rin, person);
  char xref[gedcom::kRecordNameSize] = "";
  gedcom::xrefOfIndividual(rin, xref);
  // A full name is made of the record's own name fields.
  char name[kNameTextSize];
  putName(name, person, nameFieldLengths(person), NameOrder::kGivenFirst, kTextWidth);
  // Two buffers, since both date texts are still needed when the single fprintf call runs.
  char birth[sizeof person.birth.date];
  char death[sizeof person.death.date];
  std::fprintf(out, "%ld\t@%s@\t%s\t%s\t%s\n", static_cast<long>(rin), xref, name, eventDate(birth, person.birth),
               eventDate(death, person.death));
}

}  // namespace

void listIndividualsOfFile(const char* gedcomPath, std::FILE* out) {
  gedcom::buildIndex(gedcomPath);
  gedcom::openIndex(gedcomPath);
  for (std::int32_t rin = 1; rin <= gedcom::rin_max(); ++rin) listIndividual(rin, out);
  gedcom::closeIndex(gedcomPath, settings().deleteIndex);
}

}  // namespace chart
