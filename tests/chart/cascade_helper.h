// Test helpers for the chart code: small GEDCOM files written from tables,
// and the driver's per-file sequence of charts run in-process.
#pragma once

#include <string>
#include <vector>

namespace charttest {

struct Person {
  std::string id{};    // cross-reference tag without '@'
  std::string name{};  // NAME value, e.g. "John Henry /Smith/"
  char sex = 'M';      // 0: no SEX line
  std::string birthDate{};
  std::string birthPlace{};
  std::string deathDate{};
  std::string deathPlace{};
  std::string famc{};
  std::string fams{};  // one FAMS line for each tag, tags separated by blanks
};

struct Family {
  std::string id{};
  std::string husband{};
  std::string wife{};
  std::vector<std::string> children{};
  std::string marriageDate{};
  std::string marriagePlace{};
};

/// GEDCOM text with the people first (their order gives the RINs), then the families.
std::string gedcomText(const std::vector<Person>& people, const std::vector<Family>& families);

/// A complete pedigree of `generations` generations: person k (RIN k) has the
/// father 2k and the mother 2k + 1 through family k (MRIN k). Person k is named
/// "Given<k> /Line<k>/", born "<k> JAN 1800".
void completePedigree(int generations, std::vector<Person>& people, std::vector<Family>& families);

/// A GEDCOM file written into the current directory and its index kept open,
/// with fresh chart settings and state, for tests below the driver's loop.
class OpenGedcom {
 public:
  OpenGedcom(const std::vector<Person>& people, const std::vector<Family>& families,
             const std::string& name = "test.ged");
  ~OpenGedcom();
  OpenGedcom(const OpenGedcom&) = delete;
  OpenGedcom& operator=(const OpenGedcom&) = delete;

 private:
  std::string name_;
};

/// Writes the four header and trailer files into the current directory.
void writeFrames();

/// The driver's sequence for each GEDCOM file (index, start page, bookkeeping
/// files, start chart, continuation charts, clean-up), with the name index open
/// from the first file's start chart to the last file's end. Uses the current
/// chart settings; resets the chart state first. The pages then take their names.
void makeCharts(const std::vector<std::string>& gedcomFiles);

/// makeCharts, then the index page, which takes its name when made; returns its result.
int runCascade(const std::vector<std::string>& gedcomFiles);

/// Lines of a text, without their newlines.
std::vector<std::string> splitLines(const std::string& text);

/// The 108 chart rows of a page written by makeCharts with the frames of writeFrames.
std::vector<std::string> chartRows(const std::string& page);

/// Row `row` (0 to 107) of the canvas as initCanvas lays it out; the canvas
/// itself stays as it is.
std::string templateRow(int row);

}  // namespace charttest
