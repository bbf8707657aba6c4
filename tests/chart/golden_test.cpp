// Whole pages of a small tree against pages checked by hand.
//
// data/small.ged holds seven generations of Browns with one pedigree collapse
// (Lou Ray, who has no SEX line, is the wife of both Kim Smith and Max Brown).
// The expected pages in data/small_expected/ were written by this code once and
// then checked row by row against the chart rules before being kept:
// - every row not named below equals the template row with its trailing blanks cut
//   (row 51 a single blank where empty);
// - start chart (Alice, spouse RIN 18): names at their slots; dates at column
//   C + 6; "Springfield, Sangamon, Illinois, " without its trailing blank and comma;
//   "&" and "<>" of places written as entities; marriage rows for Alice (Bob is her
//   husband of record), Carl (wife Dora is at position 3) and Kim (1870, no place);
//   none for Ed, Gus and Ian, whose families have no MARR; no marriage rows for
//   mothers; Ian at position 8 is the only fourth-generation person with parents,
//   so his name is replaced by the link to chart 2 and nothing else links;
// - chart 2 (Ian, spouse Joy from position 9): Lou at position 3 already stands at
//   position 13 of chart 1, so "This person is the same person" and the link
//   "as no. 13 on chart no. 1" stand on her birth-place and death rows; Max's
//   marriage (1838, Salem) shows because his wife of record is Lou; Quin's death
//   rows are R + 5 and R + 6 with "Boston," cut to "Boston";
// - each page: header, 108 rows, form feed, then the trailer on the same line;
// - index: one line per person drawn in full (11 + 6, Lou's cross reference has
//   none), sorted by index name ignoring case, Ian's two lines by chart, each RIN
//   in 5 and each date right-aligned in 14 columns after a blank;
// - console: "Indexing", a line break, one progress line per position drawn
//   ("%32.32s" of the name, ending in a carriage return), a line break, then
//   "Sorting index file".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cascade_helper.h"
#include "chart/settings.h"
#include "support/test_support.h"

namespace {

using testsupport::readFile;
using testsupport::sourcePath;

TEST(Golden, SmallTreePagesAreAsCheckedByHand) {
  testsupport::TempDir dir;
  testsupport::ScopedChdir here(dir.path());
  chart::resetSettings();
  chart::settingsToSet().spouseRin = 18;
  charttest::writeFrames();
  std::filesystem::copy_file(sourcePath("tests/chart/data/small.ged"), "small.ged");
  testing::internal::CaptureStdout();
  EXPECT_EQ(charttest::runCascade({"small.ged"}), 0);
  std::string console = testing::internal::GetCapturedStdout();
  const std::string expected = sourcePath("tests/chart/data/small_expected/");
  for (const char* page : {"ped_001.html", "ped_002.html", "ped_ndx.html"}) {
    EXPECT_EQ(readFile(page), readFile(expected + page)) << page;
  }
  EXPECT_FALSE(testsupport::fileExists("ped_003.html"));
  EXPECT_EQ(console, readFile(expected + "console.txt"));
}

}  // namespace
