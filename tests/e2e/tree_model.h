// What a GEDCOM file records, read by the tests on their own (none of the
// program's code is used), and what a correct run must therefore draw.
//
// TreeModel reads individuals and families the way the program's records
// are defined: individuals numbered in file order (RIN), a person's parents
// through the last level-1 FAMC and the family's last HUSB and WIFE, a record
// ending at the first line without a level. simulateCascade then lays the
// charts out from those parents alone: who stands at each of the 15
// positions, who is drawn in full, which continuation charts follow.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

struct ModelPerson {
  std::string xref;        // cross-reference of the record, at most 19 characters
  std::string name;        // value of the first NAME line, as in the file
  std::string surname, firstGiven, otherGiven, suffix;  // taken from it, each at most 49 characters
  std::string birthDate;   // last DATE below a BIRT, calendars named, cut to 36 characters
  std::string deathDate;   // the same below a DEAT
  std::int32_t famc = 0;   // family number of the last FAMC, 0 when none or not found
};

struct ModelFamily {
  std::int32_t husband = 0;  // RIN of the last HUSB, 0 when none or not found
  std::int32_t wife = 0;
};

/// The name as charts show it: given names, the surname, the suffix (at most
/// 99 characters); "(no name)" without any.
std::string fullName(const ModelPerson& person);
/// The name as the index lists it: the surname first.
std::string indexName(const ModelPerson& person);

class TreeModel {
 public:
  /// Reads a GEDCOM file (lines may end in LF, CR LF or CR).
  static TreeModel load(const std::string& path);

  std::int32_t rinMax() const { return static_cast<std::int32_t>(people_.size()); }
  /// The person of RIN 1..rinMax(); an empty person otherwise.
  const ModelPerson& person(std::int32_t rin) const;
  /// Father (which = 0) or mother (which = 1) of a person, 0 when not on record.
  std::int32_t parent(std::int32_t rin, int which) const;
  /// Every ancestor reached through parent(), the person left out.
  std::set<std::int32_t> ancestors(std::int32_t rin) const;
  /// The RIN with the most ancestors (the lowest of equals).
  std::int32_t mostAncestors() const;
  /// The lowest RIN above 1 without any parent on record (RIN 1 is tried anyway), 0 when there is none.
  std::int32_t someoneWithoutParents() const;

 private:
  std::vector<ModelPerson> people_;        // RIN k at k - 1
  std::vector<ModelFamily> families_;      // MRIN k at k - 1
};

/// One of the 15 positions of a chart as a correct run draws it.
struct ModelSlot {
  std::int32_t rin = 0;        // 0: nobody stands there
  bool full = false;           // drawn in full (else a cross reference)
  int xrefChart = 0;           // cross reference: where the person stood last
  int xrefPosition = 0;
  int continuation = 0;        // chart number of the continuation link, 0 when none
};

struct ModelChart {
  int file = 0;                // which of the run's GEDCOM files
  int number = 0;
  int generation = 0;
  ModelSlot slots[16];         // positions 1 to 15
};

struct CascadeOptions {
  std::int32_t startRin = 1;
  int startChart = 1;
  int continuingChart = 2;
  int maxGenerations = 32767;
};

/// The charts of one run over the given trees, in the order they are made.
std::vector<ModelChart> simulateCascade(const std::vector<const TreeModel*>& trees, const CascadeOptions& options);

}  // namespace e2e
